# For the toolchains of the presets built against a Qt of our own (windows, web): where the Qt
# of a build script's cache is, and Debian's Qt as its host tools (moc, rcc, uic).
get_filename_component(GRADOLA_SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Sets `variable` to the folder of the Qt that scripts/<script> builds, and stops with a clear
# message while it is not built yet. The script names the folder from its own configuration, so
# the two never disagree.
function(gradola_cached_qt variable script what time)
    execute_process(COMMAND ${GRADOLA_SOURCE}/scripts/${script} --prefix
        OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT EXISTS ${folder}/.gradola-complete)
        message(FATAL_ERROR "Qt for ${what} is not built yet: run scripts/${script} once "
                            "(${time} on two cores); it goes to ${folder}")
    endif()
    gradola_forget_other_qt(${variable} ${folder})
    set(${variable} ${folder} PARENT_SCOPE)
endfunction()

# A build folder first configured against another Qt (the script's options, and so its folder,
# changed since) forgets what it found there: every cached entry that names a file or folder of
# that Qt, the packages' `<name>_DIR` among them. Else find_package() would keep taking each Qt
# package from the old folder while it is still on the disk. `variable` names the Qt, `folder`
# is where it is now.
function(gradola_forget_other_qt variable folder)
    set(entry_of_last GRADOLA_LAST_${variable})
    set(last "$CACHE{${entry_of_last}}")
    if(NOT last STREQUAL "" AND NOT last STREQUAL folder)
        get_cmake_property(entries CACHE_VARIABLES)
        foreach(entry IN LISTS entries)
            get_property(value CACHE ${entry} PROPERTY VALUE)
            string(FIND "${value}" "${last}/" at)
            if(at EQUAL 0 OR value STREQUAL last)
                unset(${entry} CACHE)
            endif()
        endforeach()
    endif()
    set(${entry_of_last} ${folder} CACHE INTERNAL "The Qt this build folder was last configured against")
endfunction()

set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE GRADOLA_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${GRADOLA_HOST_MULTIARCH}/cmake)
