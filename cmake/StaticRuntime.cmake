# SPDX-License-Identifier: MIT
# The C++ runtime is linked into the shop. Loading and relocating the shared
# libstdc++ costs more than the whole farewell run does: a shop linked
# against it takes twice as long as /bin/true to start (README, Performance).
# The C library stays shared, as a Debian package expects. Sanitizer builds
# need the shared runtimes.
option(TORQWAY_STATIC_RUNTIME "Link the C++ runtime into the shop" ON)

if(TORQWAY_STATIC_RUNTIME AND NOT TORQWAY_SANITIZE AND NOT WIN32
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(torqway-shop PRIVATE -static-libstdc++ -static-libgcc)
endif()
