# Writes the page's index.html and its service worker, sw.js, from their templates in SOURCES,
# after each build of the program, into the page folder PAGE:
# - index.html names the program's files of this build, each with its size and the CRC-32 of its
#   contents (which its gzip form carries in its last 8 bytes), so that the page's loader knows a
#   program of another build, or one copied in part, for what it is;
# - sw.js names every file of the folder with the SHA-256 of its contents, and a cache named after
#   the version and those contents, so that a browser that kept an older build takes the new one,
#   and only once each of its files is there.
# Usage: cmake -DPAGE=<folder> -DSOURCES=<resources/web> -DVERSION=<version> -P web-page-files.cmake

# The CRC-32 and size of the contents of the gzip file `gz`, as 8 and any hex digits.
function(gzip_trailer gz crc_variable size_variable)
    file(SIZE ${gz} gz_size)
    math(EXPR at "${gz_size} - 8")
    file(READ ${gz} trailer OFFSET ${at} LIMIT 8 HEX)
    # Both little-endian.
    set(crc "")
    set(size "")
    foreach(byte 3 2 1 0)
        math(EXPR crc_at "${byte} * 2")
        math(EXPR size_at "(${byte} + 4) * 2")
        string(SUBSTRING ${trailer} ${crc_at} 2 crc_byte)
        string(SUBSTRING ${trailer} ${size_at} 2 size_byte)
        string(APPEND crc ${crc_byte})
        string(APPEND size ${size_byte})
    endforeach()
    math(EXPR size "0x${size}")
    set(${crc_variable} ${crc} PARENT_SCOPE)
    set(${size_variable} ${size} PARENT_SCOPE)
endfunction()

set(GRADOLA_PROGRAM "")
foreach(name gradola.js gradola.wasm)
    gzip_trailer(${PAGE}/${name}.gz crc size)
    file(SIZE ${PAGE}/${name} whole)
    if(NOT size EQUAL whole)
        message(FATAL_ERROR "${name}.gz holds ${size} bytes, ${name} has ${whole}")
    endif()
    string(APPEND GRADOLA_PROGRAM " ${name} ${size} ${crc}")
endforeach()
string(STRIP "${GRADOLA_PROGRAM}" GRADOLA_PROGRAM)
configure_file(${SOURCES}/index.html.in ${PAGE}/index.html @ONLY)

file(GLOB files RELATIVE ${PAGE} ${PAGE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(contents "")
set(entries "")
foreach(name IN LISTS files)
    if(IS_DIRECTORY ${PAGE}/${name})
        continue()
    endif()
    file(SHA256 ${PAGE}/${name} hash)
    string(APPEND contents "${name} ${hash}\n")
    string(APPEND entries "\n  ['${name}', '${hash}'],")
endforeach()
string(SHA256 hash "${contents}")
string(SUBSTRING ${hash} 0 12 hash)
set(GRADOLA_PAGE_VERSION "${VERSION}-${hash}")
set(GRADOLA_PAGE_FILES "${entries}\n")
configure_file(${SOURCES}/sw.js.in ${PAGE}/sw.js @ONLY)
