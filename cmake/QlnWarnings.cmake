# Our own code builds with high warnings; third-party targets never call this.
function(qln_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
        $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
    if(QLN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
