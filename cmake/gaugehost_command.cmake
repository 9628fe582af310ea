# The gaugehost command: a launcher that runs gaugehost.exe under Wine by name.
# In the build tree it is bin/gaugehost; `cmake --install BUILD --prefix P` puts it
# in P/bin, and the program and wine-run in P/lib/gaugehost, where it finds them.
set(GAUGEHOST_LIB_DIR lib/gaugehost)
set(GAUGEHOST_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine-run)

# Writes to OUTPUT the launcher that will run from FOLDER, with the paths from
# there to the program and to wine-run.
function(write_gaugehost_launcher output folder program wine_run)
    file(RELATIVE_PATH LAUNCHER_TO_PROGRAM ${folder} ${program})
    file(RELATIVE_PATH LAUNCHER_TO_WINE_RUN ${folder} ${wine_run})
    configure_file(${PROJECT_SOURCE_DIR}/tools/gaugehost.in ${output} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

get_target_property(program_folder gaugehost RUNTIME_OUTPUT_DIRECTORY)
write_gaugehost_launcher(${CMAKE_BINARY_DIR}/bin/gaugehost ${CMAKE_BINARY_DIR}/bin
    ${program_folder}/gaugehost${CMAKE_EXECUTABLE_SUFFIX} ${GAUGEHOST_WINE_RUN})

# The installed launcher, written for the installed layout under any prefix.
set(layout /prefix)
write_gaugehost_launcher(${CMAKE_BINARY_DIR}/installed/gaugehost ${layout}/bin
    ${layout}/${GAUGEHOST_LIB_DIR}/gaugehost${CMAKE_EXECUTABLE_SUFFIX} ${layout}/${GAUGEHOST_LIB_DIR}/wine-run)
install(TARGETS gaugehost RUNTIME DESTINATION ${GAUGEHOST_LIB_DIR})
install(PROGRAMS ${GAUGEHOST_WINE_RUN} DESTINATION ${GAUGEHOST_LIB_DIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/installed/gaugehost DESTINATION bin)

# Its completions and manual page, from the program run under Wine in the build's prefix.
include(${CMAKE_CURRENT_LIST_DIR}/command_docs.cmake)
add_command_docs(gaugehost gaugehost ${GAUGEHOST_WINE_RUN} $<TARGET_FILE:gaugehost>)
