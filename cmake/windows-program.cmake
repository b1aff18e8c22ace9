# The Windows program, included by src/CMakeLists.txt in a Windows build: gradola.exe as a
# windowed program (no console), with its icon and version information, and with what it needs
# to run beside it, in the build folder's bin/ as in an install: Qt's DLLs, the Windows platform
# plugin and style, and the compiler's run-time DLLs; and the licences of these in licenses/.

set_target_properties(gradola PROPERTIES WIN32_EXECUTABLE ON)

# The icon, made from the desktop icons by ImageMagick at build time: one file with the sizes
# Windows shows (16 and 32 in lists and title bars, 48 in Explorer, 256 for large views).
find_program(GRADOLA_CONVERT NAMES convert REQUIRED)
set(GRADOLA_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/gradola.ico)
set(icon_pictures)
foreach(size 16 32 48 256)
    list(APPEND icon_pictures
        ${CMAKE_SOURCE_DIR}/resources/desktop/icons/hicolor/${size}x${size}/apps/gradola.png)
endforeach()
add_custom_command(OUTPUT ${GRADOLA_ICON_FILE}
    COMMAND ${GRADOLA_CONVERT} ${icon_pictures} ${GRADOLA_ICON_FILE}
    DEPENDS ${icon_pictures}
    COMMENT "Making the Windows icon from the desktop icons"
    VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/gradola.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/gradola.rc @ONLY)
target_sources(gradola PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/gradola.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/gradola.rc PROPERTIES
    OBJECT_DEPENDS ${GRADOLA_ICON_FILE})

# What the program loads: Qt's DLLs, and the plugins in the folders Qt looks for them in beside
# the program; the compiler's run-time DLLs, which Qt's DLLs and the program link to.
set(GRADOLA_QT_DLLS $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
# GCC's run time, and winpthreads (of mingw-w64), which it needs: under different licences.
set(GRADOLA_GCC_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libssp-0.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The compiler's run-time library ${dll} is not found")
    endif()
    if(dll STREQUAL "libwinpthread-1.dll")
        set(GRADOLA_WINPTHREADS_DLL ${dll_path})
    else()
        list(APPEND GRADOLA_GCC_RUNTIME_DLLS ${dll_path})
    endif()
endforeach()
set(GRADOLA_WINDOWS_DLLS ${GRADOLA_QT_DLLS} ${GRADOLA_GCC_RUNTIME_DLLS} ${GRADOLA_WINPTHREADS_DLL})
set(GRADOLA_WINDOWS_PLATFORM_PLUGIN $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
set(GRADOLA_WINDOWS_STYLE_PLUGIN $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)

add_custom_command(TARGET gradola POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GRADOLA_WINDOWS_DLLS} $<TARGET_FILE_DIR:gradola>
    COMMAND ${CMAKE_COMMAND} -E make_directory
        $<TARGET_FILE_DIR:gradola>/platforms $<TARGET_FILE_DIR:gradola>/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GRADOLA_WINDOWS_PLATFORM_PLUGIN}
        $<TARGET_FILE_DIR:gradola>/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GRADOLA_WINDOWS_STYLE_PLUGIN}
        $<TARGET_FILE_DIR:gradola>/styles
    VERBATIM)

# Installed as one folder, as bin/ is: cmake --install build-windows --prefix <folder>.
install(TARGETS gradola RUNTIME DESTINATION .)
install(FILES ${GRADOLA_CUES} ${GRADOLA_WINDOWS_DLLS} DESTINATION .)
install(FILES ${GRADOLA_WINDOWS_PLATFORM_PLUGIN} DESTINATION platforms)
install(FILES ${GRADOLA_WINDOWS_STYLE_PLUGIN} DESTINATION styles)
# The licence, with the name Windows opens in a text editor.
install(FILES ${CMAKE_SOURCE_DIR}/COPYING DESTINATION . RENAME COPYING.txt)

# The licences of Qt's and the compiler's DLLs, and the source of that Qt, in licenses/: made at
# build time from the Debian packages that the DLLs come from and from the script that builds
# the Qt (cmake/windows-licenses.cmake), so that they name what ships.
set(GRADOLA_LICENSE_DIR ${CMAKE_BINARY_DIR}/licenses)
set(GRADOLA_LICENSE_FILES)
foreach(name README.txt LGPL-3.txt GPL-3.txt qt6-base-copyright.txt GCC-exception-3.1.txt
        winpthreads.txt mingw-w64-copyright.txt)
    list(APPEND GRADOLA_LICENSE_FILES ${GRADOLA_LICENSE_DIR}/${name})
endforeach()
set(qt_files $<TARGET_FILE_NAME:Qt6::Core> $<TARGET_FILE_NAME:Qt6::Gui>
    $<TARGET_FILE_NAME:Qt6::Widgets> platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
    styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
add_custom_command(OUTPUT ${GRADOLA_LICENSE_FILES}
    COMMAND ${CMAKE_COMMAND}
        -DOUTPUT_DIR=${GRADOLA_LICENSE_DIR}
        -DTEMPLATE=${CMAKE_SOURCE_DIR}/resources/windows/licenses-README.txt.in
        -DBUILD_QT=${CMAKE_SOURCE_DIR}/scripts/build-qt-windows
        -DTOOLCHAIN=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        -DQT_VERSION=${Qt6_VERSION}
        "-DQT_FILES=${qt_files}"
        "-DGCC_RUNTIME=${GRADOLA_GCC_RUNTIME_DLLS}"
        -DWINPTHREADS=${GRADOLA_WINPTHREADS_DLL}
        -P ${CMAKE_SOURCE_DIR}/cmake/windows-licenses.cmake
    DEPENDS
        ${CMAKE_SOURCE_DIR}/cmake/windows-licenses.cmake
        ${CMAKE_SOURCE_DIR}/cmake/copyright-paragraphs.awk
        ${CMAKE_SOURCE_DIR}/resources/windows/licenses-README.txt.in
        ${CMAKE_SOURCE_DIR}/scripts/build-qt-windows
        ${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        ${GRADOLA_QT_WINDOWS}/.gradola-complete
        ${GRADOLA_GCC_RUNTIME_DLLS} ${GRADOLA_WINPTHREADS_DLL}
    COMMENT "Writing the licences of the Windows DLLs"
    VERBATIM)
add_custom_target(licenses ALL DEPENDS ${GRADOLA_LICENSE_FILES})
install(FILES ${GRADOLA_LICENSE_FILES} DESTINATION licenses)
# A stripped install (--strip) strips the DLLs too, which CMake leaves as they are: Qt's and the
# compiler's come with their symbols, more than half of the folder's size. All of them: Windows
# loads a DLL through its export table, and never reads the symbol table.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \${dlls} COMMAND_ERROR_IS_FATAL ANY)
    endif()")
