# A command's bash and zsh completions and its manual page, made at build time by
# tools/command-docs from the definition the built command prints (--cli-definition),
# and installed where bash-completion, zsh and man look under the prefix.
# `add_command_docs(NAME RUNNER...)`: RUNNER is how to run the command at build time.
set(COMMAND_DOCS_TOOL ${CMAKE_CURRENT_LIST_DIR}/../tools/command-docs)

function(add_command_docs name target)
    set(folder ${CMAKE_BINARY_DIR}/command-docs)
    set(outputs ${folder}/${name}.bash ${folder}/_${name} ${folder}/${name}.1)
    add_custom_command(OUTPUT ${outputs}
        COMMAND /usr/bin/python3 ${COMMAND_DOCS_TOOL} ${folder} -- ${ARGN}
        DEPENDS ${target} ${COMMAND_DOCS_TOOL}
        COMMENT "Completions and manual page of ${name}"
        VERBATIM)
    add_custom_target(${name}_docs ALL DEPENDS ${outputs})
    install_command_docs(${name} ${folder})
endfunction()

# Installs the completions and manual page of NAME that lie in FOLDER.
function(install_command_docs name folder)
    install(FILES ${folder}/${name}.bash DESTINATION share/bash-completion/completions RENAME ${name})
    install(FILES ${folder}/_${name} DESTINATION share/zsh/site-functions)
    install(FILES ${folder}/${name}.1 DESTINATION share/man/man1)
endfunction()
