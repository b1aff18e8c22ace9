# Writes the page's service worker (sw.js) from its template, after each build of the program:
# it names every file of the page folder PAGE, and a cache named after the version and the
# files' contents, so that a browser that kept an older build takes the new one.
# Usage: cmake -DPAGE=<folder> -DTEMPLATE=<sw.js.in> -DVERSION=<version> -P web-serviceworker.cmake
file(GLOB files RELATIVE ${PAGE} ${PAGE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(contents "")
set(names "'./'")
foreach(name IN LISTS files)
    if(IS_DIRECTORY ${PAGE}/${name})
        continue()
    endif()
    file(SHA256 ${PAGE}/${name} hash)
    string(APPEND contents "${name} ${hash}\n")
    string(APPEND names ", '${name}'")
endforeach()
string(SHA256 hash "${contents}")
string(SUBSTRING ${hash} 0 12 hash)
set(GRADOLA_PAGE_VERSION "${VERSION}-${hash}")
set(GRADOLA_PAGE_FILES "${names}")
configure_file(${TEMPLATE} ${PAGE}/sw.js @ONLY)
