# Writes the licences of what the Windows packages ship besides Gradola into OUTPUT_DIR, at build
# time, from the Debian packages those files come from (cmake/windows-program.cmake runs it):
#   cmake -DOUTPUT_DIR=... -DTEMPLATE=... -DBUILD_QT=... -DTOOLCHAIN=... -DQT_VERSION=...
#         -DQT_FILES=<name>... -DGCC_RUNTIME=<dll>... -DWINPTHREADS=<dll> -P windows-licenses.cmake
# QT_FILES are the names of Qt's files in the folder ("platforms/qwindows.dll"); GCC_RUNTIME and
# WINPTHREADS the paths of the compiler's run-time DLLs.
#
#   README.txt              which licence covers which file, and the Debian source package, version
#                           and configuration of the Qt shipped (from TEMPLATE; the source and the
#                           options come from BUILD_QT, the script that builds that Qt)
#   LGPL-3.txt, GPL-3.txt   Qt's licence and the GPL it builds on, which GCC's run time is under too
#   qt6-base-copyright.txt  Debian's copyright file for Qt's source, with the notices of the
#                           third-party code in Qt's DLLs
#   GCC-exception-3.1.txt   the GCC Runtime Library Exception, from the copyright file of the
#                           package that holds GCC_RUNTIME
#   winpthreads.txt         winpthreads' part of the copyright file of the package that holds
#                           WINPTHREADS, and mingw-w64-copyright.txt, that file whole
foreach(name OUTPUT_DIR TEMPLATE BUILD_QT TOOLCHAIN QT_VERSION QT_FILES GCC_RUNTIME WINPTHREADS)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "windows-licenses.cmake: ${name} is not set")
    endif()
endforeach()

set(common_licenses /usr/share/common-licenses)
set(qt_copyright /usr/share/doc/qt6-base-dev/copyright)
foreach(file ${common_licenses}/LGPL-3 ${common_licenses}/GPL-3 ${qt_copyright})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "windows-licenses.cmake: ${file} is missing (scripts/install-deps windows)")
    endif()
endforeach()

# The output of a command, which must succeed.
function(command_output variable)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${variable} "${output}" PARENT_SCOPE)
endfunction()

# The Debian package that holds `file`, as "<package> <version>", its source package as
# "<source> <version>", and its copyright file.
function(debian_package file package_variable source_variable copyright_variable)
    file(REAL_PATH ${file} real)
    command_output(owner dpkg-query --search ${real})
    string(REGEX REPLACE "[:,].*" "" package "${owner}") # "package[:arch][, package...]: path"
    command_output(version dpkg-query --show --showformat=\${Version} ${package})
    command_output(source dpkg-query --show "--showformat=\${source:Package} \${source:Version}"
        ${package})
    set(${package_variable} "${package} ${version}" PARENT_SCOPE)
    set(${source_variable} "${source}" PARENT_SCOPE)
    set(${copyright_variable} /usr/share/doc/${package}/copyright PARENT_SCOPE)
endfunction()

# Files' names (paths in the folder, with "/"), one after the other, as Windows writes them, in
# lines as long as README.txt's.
function(file_names variable)
    set(line "")
    set(text "")
    foreach(name IN LISTS ARGN)
        string(REPLACE "/" "\\" name "${name}")
        if(line STREQUAL "")
            set(line "${name}")
        else()
            string(LENGTH "${line}, ${name}" length)
            if(length GREATER 96)
                string(APPEND text "${line},\n")
                set(line "${name}")
            else()
                string(APPEND line ", ${name}")
            endif()
        endif()
    endforeach()
    set(${variable} "${text}${line}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
file(COPY_FILE ${common_licenses}/LGPL-3 ${OUTPUT_DIR}/LGPL-3.txt)
file(COPY_FILE ${common_licenses}/GPL-3 ${OUTPUT_DIR}/GPL-3.txt)
file(COPY_FILE ${qt_copyright} ${OUTPUT_DIR}/qt6-base-copyright.txt)

# GCC's copyright file carries the exception's text among other texts.
list(GET GCC_RUNTIME 0 gcc_dll)
debian_package(${gcc_dll} GCC_RUNTIME_PACKAGE GCC_RUNTIME_SOURCE gcc_copyright)
file(READ ${gcc_copyright} text)
string(FIND "${text}" "GCC RUNTIME LIBRARY EXCEPTION\n" start)
set(last_line "requirements of the license of GCC.\n")
string(FIND "${text}" "${last_line}" end)
if(start LESS 0 OR end LESS start)
    message(FATAL_ERROR "windows-licenses.cmake: no GCC Runtime Library Exception in ${gcc_copyright}")
endif()
string(LENGTH "${last_line}" length)
math(EXPR length "${end} + ${length} - ${start}")
string(SUBSTRING "${text}" ${start} ${length} exception)
file(WRITE ${OUTPUT_DIR}/GCC-exception-3.1.txt "${exception}")

# winpthreads: the paragraphs of Debian's copyright file for the files the DLL is built from (not
# its tests), with the texts of the licences they name.
debian_package(${WINPTHREADS} WINPTHREADS_PACKAGE WINPTHREADS_SOURCE mingw_copyright)
file(COPY_FILE ${mingw_copyright} ${OUTPUT_DIR}/mingw-w64-copyright.txt)
command_output(winpthreads awk -v files=mingw-w64-libraries/winpthreads/ -v except=tests_pthread
    -f ${CMAKE_CURRENT_LIST_DIR}/copyright-paragraphs.awk ${mingw_copyright} ${mingw_copyright})
if(NOT winpthreads MATCHES "Files: mingw-w64-libraries/winpthreads/\\*\n.*License: expat\n ")
    message(FATAL_ERROR "windows-licenses.cmake: no licence of winpthreads in ${mingw_copyright}")
endif()
file(WRITE ${OUTPUT_DIR}/winpthreads.txt "${winpthreads}\n")

# Qt's source and configuration, as the script that builds that Qt has them.
command_output(QT_SOURCE ${BUILD_QT} --source)
if(NOT QT_SOURCE MATCHES "^([a-z0-9][a-z0-9.+-]*) ([0-9][A-Za-z0-9.+~:-]*)$")
    message(FATAL_ERROR "windows-licenses.cmake: '${BUILD_QT} --source' said '${QT_SOURCE}'")
endif()
set(QT_SOURCE_REQUEST "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
set(QT_SOURCE_PATH "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
command_output(options ${BUILD_QT} --configuration)
string(REPLACE "\n" " \\\n        " options "${options}")
set(QT_CONFIGURATION "        ${options}")
file(READ ${TOOLCHAIN} toolchain)
string(REGEX REPLACE "\n$" "" toolchain "${toolchain}")
string(REPLACE "\n" "\n    " toolchain "${toolchain}")
string(REGEX REPLACE "    \n" "\n" QT_TOOLCHAIN "    ${toolchain}\n")

file_names(QT_FILES ${QT_FILES})
set(names)
foreach(dll IN LISTS GCC_RUNTIME)
    get_filename_component(name ${dll} NAME)
    list(APPEND names ${name})
endforeach()
file_names(GCC_RUNTIME_FILES ${names})
get_filename_component(name ${WINPTHREADS} NAME)
file_names(WINPTHREADS_FILES ${name})
configure_file(${TEMPLATE} ${OUTPUT_DIR}/README.txt @ONLY)
