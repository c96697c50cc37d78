# The libraries of the arm64 cross build: Debian's :arm64 packages installed
# beside the build machine's (found through the toolchain file), and
# yaml-cpp's, whose -dev package cannot be, unpacked into the build folder
# by scripts/arm64-deps.sh.

set(CORVANE_ARM64_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
  "Where the arm64 yaml-cpp packages are unpacked")
execute_process(
  COMMAND sh "${CMAKE_SOURCE_DIR}/scripts/arm64-deps.sh" "${CORVANE_ARM64_DEPS}"
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "Unpacking the arm64 yaml-cpp failed (scripts/arm64-deps.sh)")
endif()
set(yaml-cpp_DIR "${CORVANE_ARM64_DEPS}/root/usr/lib/aarch64-linux-gnu/cmake/yaml-cpp")
list(APPEND CMAKE_FIND_ROOT_PATH "${CORVANE_ARM64_DEPS}/root")
