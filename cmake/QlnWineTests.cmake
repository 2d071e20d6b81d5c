# Test programs of the cross build run under Wine, in the build tree's own prefix.
# ctest reaches them through CMAKE_CROSSCOMPILING_EMULATOR; scripts/test starts the one
# Xvfb and keeps the wineserver alive around ctest.
include(GoogleTest)

get_filename_component(QLN_WINEPREFIX "${CMAKE_SOURCE_DIR}/build/wine" ABSOLUTE)

# Wine maps the whole Unix file system to drive Z:.
function(qln_windows_path out_var unix_path)
    get_filename_component(abs "${unix_path}" ABSOLUTE)
    string(REPLACE "/" "\\" win "${abs}")
    set(${out_var} "Z:${win}" PARENT_SCOPE)
endfunction()

qln_windows_path(QLN_SOURCE_DIR_WIN "${CMAKE_SOURCE_DIR}")
qln_windows_path(QLN_BINARY_DIR_WIN "${CMAKE_BINARY_DIR}")
qln_windows_path(QLN_PKI_DIR_WIN "${QLN_PKI_DIR}")

# The emulator: the build tree's prefix, and where a test finds its data, in both forms.
set(QLN_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${QLN_WINE_RUN}.in"
"#!/usr/bin/env bash
export WINEPREFIX='${QLN_WINEPREFIX}'
export QLN_SOURCE_DIR='${QLN_SOURCE_DIR_WIN}'
export QLN_BINARY_DIR='${QLN_BINARY_DIR_WIN}'
export QLN_PKI_DIR='${QLN_PKI_DIR_WIN}'
export QLN_SOURCE_DIR_UNIX='${CMAKE_SOURCE_DIR}'
export QLN_BINARY_DIR_UNIX='${CMAKE_BINARY_DIR}'
export QLN_PKI_DIR_UNIX='${QLN_PKI_DIR}'
export QLN_SUPPORT_HOST='${QLN_SUPPORT_HOST}'
exec '${CMAKE_SOURCE_DIR}/tools/wine-run' \"$@\"
")
file(COPY_FILE "${QLN_WINE_RUN}.in" "${QLN_WINE_RUN}" ONLY_IF_DIFFERENT)
file(CHMOD "${QLN_WINE_RUN}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QLN_WINE_RUN}")

# Registers the cases of a GoogleTest program, one ctest test each.
#   qln_add_wine_gtest(target [RESOURCE_LOCK names...] [FIXTURES fixtures...]
#                      [ENVIRONMENT k=v...] [TIMEOUT s])
# Every case needs the prepared prefix (the test CA trusted there).
function(qln_add_wine_gtest target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK;FIXTURES;ENVIRONMENT" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        TEST_PREFIX "${target}."
        TEST_LIST ${target}_TESTS)
    # gtest_discover_tests flattens list-valued properties (two fixtures would become a
    # property named after the second), so they are set by a script that ctest runs
    # right after the discovered cases are known.
    set(fixtures WinePrefix ${ARG_FIXTURES})
    set(props "FIXTURES_REQUIRED [==[${fixtures}]==] TIMEOUT ${ARG_TIMEOUT}")
    if(ARG_ENVIRONMENT)
        string(APPEND props " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    if(ARG_RESOURCE_LOCK)
        string(APPEND props " RESOURCE_LOCK [==[${ARG_RESOURCE_LOCK}]==]")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
    file(WRITE "${script}"
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Test programs: GoogleTest plus our small support library.
function(qln_add_test_program target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE qln_test_support GTest::gtest_main)
    qln_target_warnings(${target})
endfunction()
