# Cross-building velmorak.exe and velmorak-dump.exe for 64-bit Windows with
# Debian's mingw-w64 toolchain (package g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win -j4
#
# The programs are linked statically, so they need no DLL beyond those that
# come with Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORAK_MINGW_PREFIX x86_64-w64-mingw32)
# The "posix" flavour of the compiler has the C++ thread library complete.
find_program(CMAKE_C_COMPILER NAMES ${VELMORAK_MINGW_PREFIX}-gcc-posix ${VELMORAK_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${VELMORAK_MINGW_PREFIX}-g++-posix ${VELMORAK_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${VELMORAK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORAK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built programs can run here under Debian's wine64.
find_program(VELMORAK_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(VELMORAK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORAK_WINE})
endif()
