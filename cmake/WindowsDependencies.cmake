# The libraries of the Windows cross build. The header-only ones are
# Debian's own headers, reached through a folder that holds only links to
# them, so that no Linux system header comes into the build. yaml-cpp, PCRE2
# and GoogleTest are built for Windows from Debian's sources by
# scripts/windows-deps.sh into CORVANE_WINDOWS_DEPS.

set(CORVANE_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
  "Where the Windows builds of yaml-cpp, PCRE2 and GoogleTest are made")
execute_process(
  COMMAND sh "${CMAKE_SOURCE_DIR}/scripts/windows-deps.sh" "${CORVANE_WINDOWS_DEPS}"
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "Building the Windows libraries failed (scripts/windows-deps.sh)")
endif()
set(deps_prefix "${CORVANE_WINDOWS_DEPS}/prefix")
list(APPEND CMAKE_FIND_ROOT_PATH "${deps_prefix}")

set(cross_include "${CMAKE_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${cross_include}")
foreach(name boost nlohmann spdlog fmt CLI)
  file(CREATE_LINK "/usr/include/${name}" "${cross_include}/${name}" SYMBOLIC)
endforeach()

function(header_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE "${cross_include}")
endfunction()
header_library(Boost::headers)
header_library(nlohmann_json::nlohmann_json)
header_library(CLI11::CLI11)
header_library(fmt::fmt)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
header_library(spdlog::spdlog)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
header_library(PkgConfig::HTTPLIB)
target_include_directories(PkgConfig::HTTPLIB SYSTEM BEFORE INTERFACE "${deps_prefix}/include")
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

find_package(yaml-cpp REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)
add_library(PkgConfig::PCRE2 STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::PCRE2 PROPERTIES
  IMPORTED_LOCATION "${deps_prefix}/lib/libpcre2-8.a"
  INTERFACE_INCLUDE_DIRECTORIES "${deps_prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)

# One .exe that needs only Windows' own DLLs, for Windows 10 and later.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
add_link_options(-static)
link_libraries(ws2_32 mswsock)
