# The Windows build's own tests, beside the unit tests that run under Wine.

# The stand-in for VLC that the launcher starts, which writes down the
# arguments it was given.
add_executable(fake_vlc_exe tests/helpers/fake_vlc_exe.cpp)
target_link_libraries(fake_vlc_exe PRIVATE shell32)
add_dependencies(corvane_tests fake_vlc_exe)
target_compile_definitions(corvane_tests PRIVATE
  CORVANE_FAKE_VLC_EXE="$<TARGET_FILE:fake_vlc_exe>")

# corvane.exe needs only Windows' own DLLs: nothing from the compiler's
# runtime that a Windows PC would lack.
add_test(NAME windows_imports
  COMMAND sh "${CMAKE_SOURCE_DIR}/scripts/windows-imports.sh" $<TARGET_FILE:corvane>)

# corvane.exe under Wine against the fake VLC of the Linux build, which
# runs on this machine's side of 127.0.0.1.
set(CORVANE_LINUX_FAKE_VLC "${CMAKE_SOURCE_DIR}/build/dev/fake_vlc" CACHE FILEPATH
  "The fake VLC program of the Linux build, for the program run under Wine")
add_test(NAME wine_program_run
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-program-run.sh $<TARGET_FILE:corvane>
    $<TARGET_FILE:fake_vlc_exe> ${CORVANE_LINUX_FAKE_VLC})
set_tests_properties(wine_program_run PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)

# The zip holds what a Windows user needs and nothing else.
add_test(NAME windows_package
  COMMAND sh "${CMAKE_SOURCE_DIR}/scripts/windows-package-test.sh"
    "${PROJECT_BINARY_DIR}/CPackConfig.cmake")
