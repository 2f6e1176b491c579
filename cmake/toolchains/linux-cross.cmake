# SPDX-License-Identifier: MIT
# What every Linux cross build with one of Debian's cross compilers shares.
# Each cmake/toolchains/linux-<arch>.cmake names its target and includes this:
#   TORQWAY_CROSS_TRIPLE     the compiler's triple: g++-<triple> is the package,
#                            /usr/<triple> its C library and C++ runtime
#   TORQWAY_CROSS_MULTIARCH  Debian's multiarch directory of the architecture,
#                            where libgtest-dev:<arch> puts its libraries and
#                            CMake package files
#   TORQWAY_CROSS_QEMU       the qemu-user program that runs the target's code
#   CMAKE_SYSTEM_PROCESSOR   the target's processor
#
# The tests run under CMAKE_CROSSCOMPILING_EMULATOR: CTest puts it in front of
# every test program, and the tests that start the shop themselves put it in
# front of the shop.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TORQWAY_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TORQWAY_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TORQWAY_CROSS_MULTIARCH})

# The cross compiler's sysroot is /, as on Debian, so headers and libraries of
# the target's multiarch packages are found beside the native ones; the target
# libraries that the programs load at run time (the C library, libstdc++)
# come with the cross compiler in /usr/<triple>, which is the emulator's
# library root.
set(TORQWAY_CROSS_LIBRARY_ROOT /usr/${TORQWAY_CROSS_TRIPLE})

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  if(DEFINED TORQWAY_CROSS_NATIVE_LOADER)
    # The host runs the target's code itself: the target's own dynamic loader
    # starts each program with the cross compiler's libraries.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${TORQWAY_CROSS_LIBRARY_ROOT}/lib/${TORQWAY_CROSS_NATIVE_LOADER}
        --library-path ${TORQWAY_CROSS_LIBRARY_ROOT}/lib)
  else()
    find_program(TORQWAY_CROSS_QEMU_PATH ${TORQWAY_CROSS_QEMU})
    if(TORQWAY_CROSS_QEMU_PATH)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${TORQWAY_CROSS_QEMU_PATH} -L ${TORQWAY_CROSS_LIBRARY_ROOT})
    else()
      message(WARNING "${TORQWAY_CROSS_QEMU} not found (Debian's qemu-user): "
                      "the programs build, but the tests cannot run")
    endif()
  endif()
endif()
