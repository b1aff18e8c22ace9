# The web build's page (included from src/CMakeLists.txt): the program, built with Qt for
# WebAssembly, with the files around it in one folder, build-web/page/, that any static web
# server can serve as it is:
#   index.html, page.js         the page, and its loader (resources/web/); index.html names the
#                               program's files of this build, which the loader checks
#   gradola.js.gz, gradola.wasm.gz   the program, compressed (with zopfli, which writes gzip's
#                               format some 4% smaller than gzip -9), unpacked by the page itself:
#                               a server that compresses nothing, or not these types, sends the
#                               program small all the same
#   gradola.js, gradola.wasm    the same, whole, for a browser that cannot unpack gzip
#   bene.wav, male.wav, riprova.wav
#   manifest.webmanifest, icon-192.png, icon-512.png, sw.js   installable, and playable offline
# The package target writes the folder into gradola-<version>-web.zip.

# A turn waits for its cues and its pauses inside the click that began it: the call is suspended
# (asyncify) while the browser goes on. Suspended, it keeps the whole chain from the browser's
# event through Qt's delivery to the handler: far more than asyncify's default 4 KiB.
target_link_options(gradola PRIVATE "SHELL:-s ASYNCIFY_STACK_SIZE=131072")
# The program stays alive after main() returns, and its C++ errors are caught where the game
# catches them (the error box).
target_link_options(gradola PRIVATE "SHELL:-s EXIT_RUNTIME=0")
# Asyncify instruments every function that can be on the stack while a call is suspended, and
# its analysis takes every indirect call to reach anything: it instrumented some 10,000 of the
# program's functions, their code half as large again, every one of them slower, and the page's
# start most of all. The functions of web-asyncify-remove.txt are never on that stack; left as
# they are, the program is a quarter smaller and starts a sixth sooner (docs/performance.md).
set(GRADOLA_ASYNCIFY_REMOVE_SOURCE ${CMAKE_SOURCE_DIR}/cmake/web-asyncify-remove.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GRADOLA_ASYNCIFY_REMOVE_SOURCE})
file(STRINGS ${GRADOLA_ASYNCIFY_REMOVE_SOURCE} never_waiting REGEX "^[^#]")
list(JOIN never_waiting "\n" never_waiting)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/asyncify-remove.txt CONTENT "${never_waiting}\n")
target_link_options(gradola PRIVATE
    "SHELL:-s ASYNCIFY_REMOVE=@${CMAKE_BINARY_DIR}/asyncify-remove.txt")
set_property(TARGET gradola APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/asyncify-remove.txt)

set(GRADOLA_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(GRADOLA_PAGE_SOURCES
    ${CMAKE_SOURCE_DIR}/resources/web/page.js
    ${CMAKE_SOURCE_DIR}/resources/web/manifest.webmanifest
    ${CMAKE_SOURCE_DIR}/resources/web/icon-192.png
    ${CMAKE_SOURCE_DIR}/resources/web/icon-512.png)
# Qt's own page for the program, which ours replaces: Qt writes it beside the program when the
# build is configured.
set(GRADOLA_QT_PAGE_FILES gradola.html qtloader.js qtlogo.svg)
find_program(ZOPFLI zopfli REQUIRED)
set(GRADOLA_PROGRAM_GZ ${GRADOLA_PAGE_DIR}/gradola.js.gz ${GRADOLA_PAGE_DIR}/gradola.wasm.gz)
# One iteration: more make the program smaller by 0.2% at the cost of seconds each.
add_custom_command(OUTPUT ${GRADOLA_PROGRAM_GZ}
    COMMAND ${ZOPFLI} --i1 gradola.js gradola.wasm
    WORKING_DIRECTORY ${GRADOLA_PAGE_DIR}
    DEPENDS gradola
    COMMENT "Compressing the program for the page"
    VERBATIM)
# Made anew at every build, whether or not the program was linked again.
add_custom_target(page ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GRADOLA_PAGE_SOURCES} ${GRADOLA_PAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${GRADOLA_QT_PAGE_FILES}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${GRADOLA_PAGE_DIR} -DSOURCES=${CMAKE_SOURCE_DIR}/resources/web
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/web-page-files.cmake
    WORKING_DIRECTORY ${GRADOLA_PAGE_DIR}
    DEPENDS gradola ${GRADOLA_PROGRAM_GZ}
    VERBATIM)

set(GRADOLA_WEB_ZIP ${CMAKE_BINARY_DIR}/gradola-${PROJECT_VERSION}-web.zip)
add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${GRADOLA_WEB_ZIP}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${GRADOLA_PAGE_DIR} ${CMAKE_BINARY_DIR}/zip/gradola
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${GRADOLA_WEB_ZIP} --format=zip gradola
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    DEPENDS page
    COMMENT "Writing ${GRADOLA_WEB_ZIP}"
    VERBATIM)
