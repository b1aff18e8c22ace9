# Cross-builds for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix): the
# compilers with POSIX threads, which std::thread and Qt need, and windres for resource files.
# It builds both Qt for Windows (scripts/build-qt-windows) and the program (the windows preset,
# through cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GRADOLA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GRADOLA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRADOLA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRADOLA_MINGW_TRIPLE}-windres)

# Libraries, headers and packages for Windows come from the mingw-w64 tree (and from the roots
# added to CMAKE_FIND_ROOT_PATH), never from the Linux system; programs run here, so they do.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${GRADOLA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
