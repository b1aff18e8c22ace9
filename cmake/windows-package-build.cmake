# Makes the Windows installer and zip from a built Windows build folder (the package target of
# cmake/windows-package.cmake runs it):
#   cmake -DBUILD_DIR=... -DPACKAGE_DIR=... -DFOLDER_NAME=gradola-<version> -DMAKENSIS=...
#         -DSETUP_FILE=... -DZIP_FILE=... -P windows-package-build.cmake
# 1. installs the build, stripped, into PACKAGE_DIR/stage/FOLDER_NAME;
# 2. writes PACKAGE_DIR/files.nsh: the installer's and the uninstaller's lists of those files
#    (each file by name, so that the uninstaller removes what was installed and nothing else)
#    and their total size;
# 3. runs makensis on PACKAGE_DIR/gradola.nsi, which writes SETUP_FILE;
# 4. zips the folder, as FOLDER_NAME/..., into ZIP_FILE.
foreach(name BUILD_DIR PACKAGE_DIR FOLDER_NAME MAKENSIS SETUP_FILE ZIP_FILE)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "windows-package-build.cmake: ${name} is not set")
    endif()
endforeach()

set(stage ${PACKAGE_DIR}/stage)
set(tree ${stage}/${FOLDER_NAME})
file(REMOVE_RECURSE ${stage})
file(REMOVE ${SETUP_FILE} ${ZIP_FILE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree} --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# Windows paths inside the installer; folders before their files, deepest folders last removed.
file(GLOB files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
file(GLOB_RECURSE all_files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
list(SORT files)
list(SORT all_files)
list(REMOVE_ITEM all_files ${files})
list(APPEND files ${all_files})  # the folder's own files first, then those in folders
set(install "!macro GRADOLA_INSTALL_FILES\n")
set(uninstall "!macro GRADOLA_UNINSTALL_FILES\n")
set(folders)
set(bytes 0)
set(current_folder "")
foreach(file IN LISTS files)
    if(file MATCHES "[\"$`]")
        message(FATAL_ERROR "${file}: a name the installer script cannot quote")
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder STREQUAL current_folder)
        string(REPLACE "/" "\\" windows_folder "${folder}")
        if(folder STREQUAL "")
            string(APPEND install "    SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND install "    SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
            # The folder and those above it, each removed once empty.
            set(above ${folder})
            while(NOT above STREQUAL "")
                list(APPEND folders ${above})
                get_filename_component(above ${above} DIRECTORY)
            endwhile()
        endif()
        set(current_folder ${folder})
    endif()
    string(REPLACE "/" "\\" windows_file "${file}")
    string(APPEND install "    File \"${tree}/${file}\"\n")
    string(APPEND uninstall "    Delete \"$INSTDIR\\${windows_file}\"\n")
    file(SIZE ${tree}/${file} size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND uninstall "    RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND uninstall "!macroend\n")
file(WRITE ${PACKAGE_DIR}/files.nsh
    "; Written by cmake/windows-package-build.cmake from ${tree}\n"
    "!define GRADOLA_FILES_BYTES ${bytes}\n${install}${uninstall}")

# -V2: warnings and errors only; -WX: a warning fails the build.
execute_process(COMMAND ${MAKENSIS} -V2 -WX ${PACKAGE_DIR}/gradola.nsi COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP_FILE} --format=zip ${FOLDER_NAME}
    WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
