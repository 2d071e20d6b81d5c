# The local support server (tools/support-server) as ctest fixtures, started once per
# run in the background and stopped by a cleanup test (and by its own timer).
#   SupportServer      listens on the port of QLN_SUPPORT_HOST, so that CatalogUrlPrefix
#                      reaches it; its users take RESOURCE_LOCK SupportPort.
#   SupportServerFree  listens on a free port, written to its folder's "port" file.
# Each keeps its files in one folder: scenario/ (what it serves), record.log (every
# request line), port, pid, server.log. Tests find the folders through the environment:
# QLN_SUPPORT_FIXED_DIR and QLN_SUPPORT_FREE_DIR (Windows form).
if(NOT QLN_SUPPORT_HOST MATCHES ":([0-9]+)$")
    message(FATAL_ERROR "the test configuration's QLN_SUPPORT_HOST needs an explicit port")
endif()
set(QLN_SUPPORT_PORT "${CMAKE_MATCH_1}")

set(QLN_SUPPORT_FIXED_DIR_UNIX "${CMAKE_BINARY_DIR}/support/fixed")
set(QLN_SUPPORT_FREE_DIR_UNIX "${CMAKE_BINARY_DIR}/support/free")
qln_windows_path(QLN_SUPPORT_FIXED_DIR "${QLN_SUPPORT_FIXED_DIR_UNIX}")
qln_windows_path(QLN_SUPPORT_FREE_DIR "${QLN_SUPPORT_FREE_DIR_UNIX}")
set(QLN_SUPPORT_SERVER_ENVIRONMENT
    "QLN_SUPPORT_FIXED_DIR=${QLN_SUPPORT_FIXED_DIR}"
    "QLN_SUPPORT_FREE_DIR=${QLN_SUPPORT_FREE_DIR}")

# The variables above are set in every directory that includes this file; the fixtures
# below exist once.
include_guard(GLOBAL)

function(qln_add_support_server_fixture fixture dir port)
    file(MAKE_DIRECTORY "${dir}/scenario")
    add_test(NAME support.Start${fixture}
             COMMAND python3 "${CMAKE_SOURCE_DIR}/tools/support-server" --background
                     --port ${port} --scenario "${dir}/scenario" --record "${dir}/record.log"
                     --port-file "${dir}/port" --pid-file "${dir}/pid" --log "${dir}/server.log"
                     --cert "${QLN_PKI_DIR}/server.pem" --key "${QLN_PKI_DIR}/server.key"
                     --lifetime 1800)
    add_test(NAME support.Stop${fixture}
             COMMAND python3 "${CMAKE_SOURCE_DIR}/tools/support-server" --stop "${dir}/pid")
    set_tests_properties(support.Start${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 30 ${ARGN})
    set_tests_properties(support.Stop${fixture} PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 30 ${ARGN})
endfunction()

qln_add_support_server_fixture(SupportServer "${QLN_SUPPORT_FIXED_DIR_UNIX}" ${QLN_SUPPORT_PORT}
                               RESOURCE_LOCK SupportPort)
qln_add_support_server_fixture(SupportServerFree "${QLN_SUPPORT_FREE_DIR_UNIX}" 0)
