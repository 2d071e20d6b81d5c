# tinyxml2, minizip (on zlib) and GoogleTest as static libraries for the cross build.
# Their sources come from Debian: scripts/setup unpacks the source packages of tinyxml2
# and minizip into QLN_THIRD_PARTY_DIR; GoogleTest ships as source in /usr/src/googletest;
# zlib comes prebuilt from libz-mingw-w64-dev.

function(qln_find_unpacked out_var pattern marker)
    file(GLOB candidates LIST_DIRECTORIES true "${QLN_THIRD_PARTY_DIR}/${pattern}")
    foreach(dir IN LISTS candidates)
        if(EXISTS "${dir}/${marker}")
            set(${out_var} "${dir}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "No ${pattern} source in ${QLN_THIRD_PARTY_DIR}; run scripts/setup")
endfunction()

qln_find_unpacked(QLN_TINYXML2_DIR "tinyxml2-*" "tinyxml2.cpp")
add_library(tinyxml2 STATIC "${QLN_TINYXML2_DIR}/tinyxml2.cpp")
target_include_directories(tinyxml2 SYSTEM PUBLIC "${QLN_TINYXML2_DIR}")
target_compile_options(tinyxml2 PRIVATE -w)

# The static library: a bare Windows has no zlib1.dll (Wine ships one, so tests alone
# would never show the missing DLL).
set(ZLIB_USE_STATIC_LIBS ON)
if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")  # found by an earlier configuration
    unset(ZLIB_LIBRARY_RELEASE CACHE)
endif()
find_package(ZLIB REQUIRED)

# Debian's minizip source package is zlib's contrib/minizip; its sources sit at the top.
qln_find_unpacked(QLN_MINIZIP_DIR "minizip-*" "unzip.c")
add_library(minizip STATIC "${QLN_MINIZIP_DIR}/unzip.c" "${QLN_MINIZIP_DIR}/ioapi.c")
target_include_directories(minizip SYSTEM PUBLIC "${QLN_MINIZIP_DIR}")
target_compile_options(minizip PRIVATE -w)
target_link_libraries(minizip PUBLIC ZLIB::ZLIB)

if(QLN_BUILD_TESTS)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
endif()
