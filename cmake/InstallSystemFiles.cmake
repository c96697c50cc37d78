# Runs at install time (cmake --install, cpack), when the install prefix is
# known: writes the systemd units with the installed program's path and
# installs them with the example settings, keeping a settings file that is
# already there. With the prefix /usr the files go where Debian keeps them
# (/etc, /lib/systemd/system); with any other prefix they stay below it.
# Expects CORVANE_PACKAGING_DIR and CORVANE_STAGING_DIR.

set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(CORVANE_SYSCONFDIR "/etc")
  set(unit_dir "/lib/systemd/system")
else()
  set(CORVANE_SYSCONFDIR "${prefix}/etc")
  set(unit_dir "${prefix}/lib/systemd/system")
endif()
set(CORVANE_BINDIR "${prefix}/bin")

configure_file("${CORVANE_PACKAGING_DIR}/corvane.service.in"
  "${CORVANE_STAGING_DIR}/system/corvane.service" @ONLY)
configure_file("${CORVANE_PACKAGING_DIR}/corvane-user.service.in"
  "${CORVANE_STAGING_DIR}/user/corvane.service" @ONLY)

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${CORVANE_STAGING_DIR}/system/corvane.service"
  DESTINATION "${unit_dir}" PERMISSIONS ${readable})
file(INSTALL "${CORVANE_STAGING_DIR}/user/corvane.service"
  DESTINATION "${prefix}/lib/systemd/user" PERMISSIONS ${readable})
# An installed settings file is the operator's: a new install keeps it.
set(settings "${CORVANE_SYSCONFDIR}/corvane/corvane.yaml")
if(EXISTS "$ENV{DESTDIR}${settings}")
  message(STATUS "Keeping: $ENV{DESTDIR}${settings}")
else()
  file(INSTALL "${CORVANE_PACKAGING_DIR}/corvane.yaml"
    DESTINATION "${CORVANE_SYSCONFDIR}/corvane" PERMISSIONS ${readable})
endif()
# The play log's rotation, for logrotate.
file(INSTALL "${CORVANE_PACKAGING_DIR}/corvane.logrotate"
  DESTINATION "${CORVANE_SYSCONFDIR}/logrotate.d" RENAME corvane PERMISSIONS ${readable})
file(INSTALL "${CORVANE_PACKAGING_DIR}/corvane-desktop.yaml"
  "${CORVANE_PACKAGING_DIR}/corvane-alerts.yml"
  DESTINATION "${prefix}/share/doc/corvane/examples" PERMISSIONS ${readable})
