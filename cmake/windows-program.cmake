# The Windows program, included by src/CMakeLists.txt in a Windows build: gradola.exe as a
# windowed program (no console), with its icon and version information, and with what it needs
# to run beside it, in the build folder's bin/ as in an install: Qt's DLLs, the Windows platform
# plugin and style, and the compiler's run-time DLLs.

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
set(GRADOLA_WINDOWS_DLLS
    $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The compiler's run-time library ${dll} is not found")
    endif()
    list(APPEND GRADOLA_WINDOWS_DLLS ${dll_path})
endforeach()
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
# A stripped install (--strip) strips the DLLs too, which CMake leaves as they are: Qt's and the
# compiler's come with their symbols, more than half of the folder's size. All of them: Windows
# loads a DLL through its export table, and never reads the symbol table.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \${dlls} COMMAND_ERROR_IS_FATAL ANY)
    endif()")
