# hidden_lines_warnings(TARGET...): the project's warnings on its own targets, private to each so
# that a project that links them keeps its own; every warning an error with HIDDEN_LINES_WERROR.
option(HIDDEN_LINES_WERROR "Make every compiler warning of the project's targets an error" OFF)

function(hidden_lines_warnings)
    foreach(target ${ARGN})
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 $<$<BOOL:${HIDDEN_LINES_WERROR}>:-Werror>)
    endforeach()
endfunction()
