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
    set(${variable} ${folder} PARENT_SCOPE)
endfunction()

set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE GRADOLA_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${GRADOLA_HOST_MULTIARCH}/cmake)
