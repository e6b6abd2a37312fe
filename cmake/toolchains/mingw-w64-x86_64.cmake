# Cross-build of the Windows runner (x86-64) with mingw-w64 on Debian; the tests run through wine.
# The -posix compilers are required: the -win32 thread model has no std::mutex or std::thread, which
# GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VIREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VIREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 package puts its loader here, not on PATH; the wine package's /usr/bin/wine also works.
find_program(VIREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VIREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIREL_WINE})
endif()
