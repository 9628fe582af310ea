# hsibench beside gaugehost: `cmake --install BUILD --prefix P` puts the front end
# (built natively by ./build.sh, named by -DHSIBENCH) in P/bin beside the gaugehost
# command, which it runs, and the shipped scenarios in P/share/hsibench/scenarios,
# where it finds them, with the completions and manual page that its own build
# made. A build of the module alone leaves HSIBENCH unset.
set(HSIBENCH "" CACHE FILEPATH "The native front end, hsibench")
if(NOT HSIBENCH STREQUAL "")
    install(PROGRAMS ${HSIBENCH} DESTINATION bin)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/front/scenarios/ DESTINATION share/hsibench/scenarios)
    install(FILES ${PROJECT_SOURCE_DIR}/front/flightgear/hsibench-feed.xml DESTINATION share/hsibench/flightgear)
    get_filename_component(front_build ${HSIBENCH} DIRECTORY)
    install_command_docs(hsibench ${front_build}/command-docs)
endif()
