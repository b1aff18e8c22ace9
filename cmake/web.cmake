# The toolchain of the web preset: Debian's emscripten, through the stand-in emsdk of
# scripts/build-qt-web (its tools run Debian's with the environment they need), and Qt for
# WebAssembly from that script's cache, with Debian's Qt as its host tools.
include(${CMAKE_CURRENT_LIST_DIR}/cached-qt.cmake)

gradola_cached_qt(GRADOLA_QT_WEB build-qt-web "the web" "about half an hour")
execute_process(COMMAND ${GRADOLA_SOURCE}/scripts/build-qt-web --emsdk
    OUTPUT_VARIABLE GRADOLA_EMSDK OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ENV{EMSDK} ${GRADOLA_EMSDK})
set(CMAKE_C_COMPILER ${GRADOLA_EMSDK}/upstream/emscripten/emcc)
set(CMAKE_CXX_COMPILER ${GRADOLA_EMSDK}/upstream/emscripten/em++)
set(CMAKE_AR ${GRADOLA_EMSDK}/upstream/emscripten/emar CACHE FILEPATH "")
set(CMAKE_RANLIB ${GRADOLA_EMSDK}/upstream/emscripten/emranlib CACHE FILEPATH "")
set(QT_CHAINLOAD_TOOLCHAIN_FILE /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
include(${GRADOLA_QT_WEB}/lib/cmake/Qt6/qt.toolchain.cmake)
