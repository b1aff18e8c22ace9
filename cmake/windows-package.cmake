# The Windows packages, included by the top CMakeLists.txt in a Windows build:
#
#   cmake --build --preset windows --target package
#
# writes into the build folder gradola-<version>-setup.exe, the installer (NSIS, 64-bit, in
# Italian; resources/windows/gradola.nsi.in), and gradola-<version>-windows-x64.zip, the same
# program folder to unzip and run. Both hold the stripped install tree (cmake --install --strip):
# the program, its cues, the DLLs and plugins it loads, and the licences. In the Linux build the
# target of that name is CPack's Debian package (packaging/).
find_program(GRADOLA_MAKENSIS NAMES makensis REQUIRED)

set(GRADOLA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(GRADOLA_SETUP_FILE ${CMAKE_BINARY_DIR}/gradola-${PROJECT_VERSION}-setup.exe)
set(GRADOLA_ZIP_FILE ${CMAKE_BINARY_DIR}/gradola-${PROJECT_VERSION}-windows-x64.zip)
# The icon that windows-program.cmake makes for the program, beside its resource script.
set(GRADOLA_ICON_FILE ${CMAKE_BINARY_DIR}/src/gradola.ico)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/gradola.nsi.in
               ${GRADOLA_PACKAGE_DIR}/gradola.nsi @ONLY)

# Built every time it is asked for: the install tree is made anew from the build as it is.
add_custom_target(package
    COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DPACKAGE_DIR=${GRADOLA_PACKAGE_DIR}
        -DFOLDER_NAME=gradola-${PROJECT_VERSION}
        -DMAKENSIS=${GRADOLA_MAKENSIS}
        -DSETUP_FILE=${GRADOLA_SETUP_FILE}
        -DZIP_FILE=${GRADOLA_ZIP_FILE}
        -P ${CMAKE_SOURCE_DIR}/cmake/windows-package-build.cmake
    COMMENT "Making ${GRADOLA_SETUP_FILE} and ${GRADOLA_ZIP_FILE}"
    VERBATIM)
add_dependencies(package gradola licenses)
