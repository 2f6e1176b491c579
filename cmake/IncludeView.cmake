# SPDX-License-Identifier: MIT
# The sources name their headers from the top of the tree ("console/...",
# "shop/..."), so the top of the tree on a library's include path would let it
# include any folder. A view is a folder of the build that holds links to the
# source folders a library may use and nothing else: with the view as its
# include path, an include of any other folder does not compile, and neither
# does a header of its own folder that includes one.

# torqway_include_view(variable name folder...): sets variable to the view
# called name, which shows the given folders of the source tree.
function(torqway_include_view variable name)
  set(view ${PROJECT_BINARY_DIR}/include-views/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC RESULT failed)
    if(failed)
      # A file system without symbolic links: the layers build as before, but
      # their edges go unchecked.
      message(STATUS "No symbolic links here (${failed}): the include edges of ${name} go unchecked")
      set(${variable} ${PROJECT_SOURCE_DIR} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} ${view} PARENT_SCOPE)
endfunction()
