# The toolchain of the windows preset: mingw-w64 (mingw-w64-x86_64.cmake), Qt for Windows from
# the cache of scripts/build-qt-windows with Debian's Qt as its host tools, and Wine to run the
# test programs (scripts/wine-run).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

get_filename_component(GRADOLA_SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# The script names the folder from its own configuration, so the two never disagree.
execute_process(COMMAND ${GRADOLA_SOURCE}/scripts/build-qt-windows --prefix
    OUTPUT_VARIABLE GRADOLA_QT_WINDOWS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${GRADOLA_QT_WINDOWS}/.gradola-complete)
    message(FATAL_ERROR "Qt for Windows is not built yet: run scripts/build-qt-windows once "
                        "(about a quarter of an hour on two cores); it goes to ${GRADOLA_QT_WINDOWS}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOLA_QT_WINDOWS})
list(APPEND CMAKE_PREFIX_PATH ${GRADOLA_QT_WINDOWS})
set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE GRADOLA_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${GRADOLA_HOST_MULTIARCH}/cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${GRADOLA_SOURCE}/scripts/wine-run)
