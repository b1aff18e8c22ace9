# The toolchain of the windows preset: mingw-w64 (mingw-w64-x86_64.cmake), Qt for Windows from
# the cache of scripts/build-qt-windows with Debian's Qt as its host tools, and Wine to run the
# test programs (scripts/wine-run).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cached-qt.cmake)

gradola_cached_qt(GRADOLA_QT_WINDOWS build-qt-windows Windows "about a quarter of an hour")
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOLA_QT_WINDOWS})
list(APPEND CMAKE_PREFIX_PATH ${GRADOLA_QT_WINDOWS})

set(CMAKE_CROSSCOMPILING_EMULATOR ${GRADOLA_SOURCE}/scripts/wine-run)
