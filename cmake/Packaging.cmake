# Installation beyond the program itself (systemd units, example settings)
# and the Debian package of the packaged build, with its test.

install(CODE "
  set(CORVANE_PACKAGING_DIR \"${PROJECT_SOURCE_DIR}/packaging\")
  set(CORVANE_STAGING_DIR \"${PROJECT_BINARY_DIR}/packaging\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/InstallSystemFiles.cmake")

set(CORVANE_PACKAGE_MAINTAINER "corvane maintainers <root@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

# Installing (and so packaging) takes the program as built: it does not first
# build the tests and benchmarks, which the package does not hold.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unattended playout scheduler driving VLC")
set(CPACK_PACKAGE_DESCRIPTION
  "corvane keeps the VLC media player busy with the right media files at the \
right time, for a screen or sound system that nobody attends. It builds \
playlists from source folders, with daily playing times, special content \
and adverts, and drives VLC over its HTTP web interface.")
# The settings file of the system service names absolute places (/etc, the
# unit folder), so the install runs under DESTDIR with the real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
# The package's architecture is the program's, not the build machine's: a
# cross build must not come out as a package for the machine it was made on.
# A native build without dpkg-architecture (dpkg-dev) keeps CPack's own
# choice, the build machine's, which is then the program's too.
set(target_arch "")
if(NOT CMAKE_LIBRARY_ARCHITECTURE STREQUAL "")
  execute_process(
    COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
    OUTPUT_VARIABLE target_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE arch_result)
  if(NOT arch_result EQUAL 0)
    set(target_arch "")
  endif()
endif()
if(NOT target_arch STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${target_arch}")
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "No Debian architecture for the target '${CMAKE_LIBRARY_ARCHITECTURE}' "
    "(CMAKE_LIBRARY_ARCHITECTURE, read by dpkg-architecture of dpkg-dev)")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries come from dpkg-shlibdeps; the rest is what the program and
# its maintainer scripts run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, vlc-bin, vlc-plugin-base")
# logrotate rotates the play log (/etc/logrotate.d/corvane).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vlc-plugin-video-output")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/debian/conffiles"
  "${PROJECT_SOURCE_DIR}/packaging/debian/postinst"
  "${PROJECT_SOURCE_DIR}/packaging/debian/prerm"
  "${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package is made of the packaged build only; its test builds it from
# this tree's CPack settings into a temporary folder.
if(CORVANE_PACKAGED)
  add_test(NAME package
    COMMAND sh "${PROJECT_SOURCE_DIR}/packaging/package_test.sh"
      "${PROJECT_BINARY_DIR}/CPackConfig.cmake" "$<TARGET_FILE:corvane>")
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 300)
endif()
