# Read by CPack when it packages. The package is meant to hold a Release build; another build
# type is packaged too (stripped all the same), with a warning.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_GRADOLA_BUILD_TYPE STREQUAL "Release")
    message(WARNING "Packaging a '${CPACK_GRADOLA_BUILD_TYPE}' build. A package to ship holds a "
                    "Release build: configure one with -DCMAKE_BUILD_TYPE=Release.")
endif()
