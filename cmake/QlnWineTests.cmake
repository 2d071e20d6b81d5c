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

# The properties every Wine test gets, as the text of a set_tests_properties call that a
# script run by ctest makes: the prepared prefix (the test CA trusted there) and the
# caller's fixtures, timeout (120 s unless given), environment and resource locks. List
# values go in bracket arguments, which keep their semicolons.
function(_qln_wine_test_properties out_var)
    cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK;FIXTURES;ENVIRONMENT;DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(fixtures WinePrefix ${ARG_FIXTURES})
    set(props "FIXTURES_REQUIRED [==[${fixtures}]==] TIMEOUT ${ARG_TIMEOUT}")
    if(ARG_ENVIRONMENT)
        string(APPEND props " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    if(ARG_RESOURCE_LOCK)
        string(APPEND props " RESOURCE_LOCK [==[${ARG_RESOURCE_LOCK}]==]")
    endif()
    if(ARG_DEPENDS)
        string(APPEND props " DEPENDS [==[${ARG_DEPENDS}]==]")
    endif()
    set(${out_var} "${props}" PARENT_SCOPE)
endfunction()

# Registers the cases of a GoogleTest program, one ctest test each.
#   qln_add_wine_gtest(target [RESOURCE_LOCK names...] [FIXTURES fixtures...]
#                      [ENVIRONMENT k=v...] [TIMEOUT s])
function(qln_add_wine_gtest target)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        TEST_PREFIX "${target}."
        TEST_LIST ${target}_TESTS)
    # gtest_discover_tests flattens list-valued properties (two fixtures would become a
    # property named after the second), so they are set by a script that ctest runs
    # right after the discovered cases are known.
    _qln_wine_test_properties(props ${ARGN})
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
    file(WRITE "${script}"
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Registers the cases of a whole-program test script, one ctest test each, named
# PREFIX.CASE. ctest asks the script for its cases each time it runs
# ("python3 SCRIPT --list" prints one case name a line), so a new case needs no change
# here; "python3 SCRIPT CASE" runs one case and exits 0 when it passed. A script that
# cannot list its cases, or lists none, gives the one failing test PREFIX.CaseListing.
#   qln_add_python_cases(SCRIPT PREFIX [RESOURCE_LOCK names...] [FIXTURES fixtures...]
#                        [ENVIRONMENT k=v...] [TIMEOUT s] [DEPENDS tests...])
# ENVIRONMENT may use generator expressions such as $<TARGET_FILE:name>.
function(qln_add_python_cases script prefix)
    get_filename_component(script "${script}" ABSOLUTE)
    _qln_wine_test_properties(props ${ARGN})
    string(CONFIGURE [==[
execute_process(COMMAND python3 [=[@script@]=] --list
                OUTPUT_VARIABLE cases ERROR_VARIABLE error RESULT_VARIABLE rc)
string(REGEX MATCHALL "[^\n]+" cases "${cases}")
set(named TRUE)
foreach(case IN LISTS cases)
    if(NOT case MATCHES "^[A-Za-z0-9_]+$")
        set(named FALSE)
    endif()
endforeach()
if(NOT rc EQUAL 0 OR NOT cases OR NOT named)
    add_test([=[@prefix@.CaseListing]=] [=[@CMAKE_COMMAND@]=] -E echo
             "python3 @script@ --list gave no list of case names (exit ${rc}): ${cases} ${error}")
    set_tests_properties([=[@prefix@.CaseListing]=] PROPERTIES WILL_FAIL TRUE)
    return()
endif()
foreach(case IN LISTS cases)
    add_test("@prefix@.${case}" python3 [=[@script@]=] "${case}")
    set_tests_properties("@prefix@.${case}" PROPERTIES @props@)
endforeach()
]==] content @ONLY)
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${prefix}_cases.cmake")
    file(GENERATE OUTPUT "${include}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# Test programs: GoogleTest plus our small support library.
function(qln_add_test_program target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE qln_test_support GTest::gtest_main)
    qln_target_warnings(${target})
endfunction()
