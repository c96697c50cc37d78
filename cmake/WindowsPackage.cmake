# The Windows package: a zip with corvane.exe, example settings with Windows
# paths, and how to start it at log-on.
install(TARGETS corvane RUNTIME DESTINATION .)
install(FILES packaging/windows/corvane.yaml packaging/windows/START-AT-LOGON.txt DESTINATION .)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "corvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "corvane-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
