# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, for std::thread and
# OpenMP). Windows test programs run under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MICROCOSM_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MICROCOSM_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MICROCOSM_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MICROCOSM_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MICROCOSM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost's string algorithms, CLI11 and nlohmann-json are header-only: the host's headers serve, seen through a
# folder that holds nothing but them, so that no other host header reaches the cross compiler.
set(hostHeaders ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${hostHeaders})
file(CREATE_LINK /usr/include/boost ${hostHeaders}/boost SYMBOLIC)
file(CREATE_LINK /usr/include/CLI ${hostHeaders}/CLI SYMBOLIC)
file(CREATE_LINK /usr/include/nlohmann ${hostHeaders}/nlohmann SYMBOLIC)
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${hostHeaders} CACHE PATH "Boost headers for the cross build")
file(CONFIGURE OUTPUT ${hostHeaders}/CLI11Config.cmake @ONLY CONTENT [[
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "@hostHeaders@")
endif()
]])
set(CLI11_DIR ${hostHeaders} CACHE PATH "CLI11 for the cross build")
file(CONFIGURE OUTPUT ${hostHeaders}/nlohmann_jsonConfig.cmake @ONLY CONTENT [[
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "@hostHeaders@")
endif()
]])
set(nlohmann_json_DIR ${hostHeaders} CACHE PATH "nlohmann-json for the cross build")

# GoogleTest is built from Debian's sources (libgtest-dev ships them) with the tests.
set(MICROCOSM_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

# Windows programs run under Wine, in a prefix of the build folder, finding the C++ runtime of the
# cross compiler and the library on WINEPATH.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE cxxRuntime OUTPUT_STRIP_TRAILING_WHITESPACE)
cmake_path(GET cxxRuntime PARENT_PATH cxxRuntimeDir)
set(wineRun ${CMAKE_BINARY_DIR}/wine-run.sh)
file(CONFIGURE OUTPUT ${wineRun} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine.
export WINEDEBUG=-all WINEPREFIX="@CMAKE_BINARY_DIR@/wine-prefix"
export WINEPATH="@cxxRuntimeDir@;/usr/@MICROCOSM_TRIPLE@/lib;@CMAKE_BINARY_DIR@/src"
exec wine "$@"
]])
file(CHMOD ${wineRun} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wineRun})
