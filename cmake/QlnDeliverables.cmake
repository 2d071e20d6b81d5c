# What every shipped Windows program gets, after all of them are defined:
#   - the quiet terminate handler (common/QuietTerminate.cpp), which keeps libstdc++'s
#     demangler out of the image;
#   - a linker map beside the program: `bench/run sizes` reads from it what each library
#     contributes. The map changes nothing in the image.
foreach(target IN ITEMS QLNEngineUI QuillonTC)
    if(TARGET ${target})
        target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/common/QuietTerminate.cpp")
        target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
    endif()
endforeach()
