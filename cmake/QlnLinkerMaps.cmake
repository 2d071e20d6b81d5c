# A linker map beside each shipped program: `bench/run sizes` reads from it what each
# library contributes. The map changes nothing in the image.
foreach(target IN ITEMS QLNEngineUI QuillonTC)
    if(TARGET ${target})
        target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
    endif()
endforeach()
