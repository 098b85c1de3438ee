# The Debian package: CPack's DEB generator over the install rules. `cpack -G DEB` in a build
# tree writes vantrel_<version>_amd64.deb; scripts/package does it in build/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${VANTREL_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tool for Modbus slave devices over serial RTU or Modbus/TCP")
set(CPACK_PACKAGE_DESCRIPTION [[
Vantrel plays the Modbus master over a serial line (Modbus RTU) or as a
Modbus/TCP client. It builds requests for the function codes 03, 04, 06, 16
and 23 from form fields, sends them once or in a cycle, decodes the answers,
shows the registers read, reports exceptions, CRC errors, unexpected answers
and timeouts, and counts requests and errors. A terminal page sends raw text
or hexadecimal bytes and shows every byte received. Its interface speaks
French.

The package also holds vantrel-cli, which sends the same requests with the
same checks, decoding and counters from a shell, for scripts and continuous
integration of slave devices, and vantrel-slave, a Modbus slave simulator
(Modbus/TCP on 127.0.0.1 and RTU on a serial device) to try the tool without a
device; socat gives it a pseudo serial line.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link decide the dependencies, package by package and version by version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# socat gives the simulator a pseudo serial line; bash-completion loads the completion of
# vantrel-cli the package installs, which nothing else reads.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "socat, bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Debian wants a copyright file and a changelog in every package's documentation folder.
execute_process(COMMAND date -u -R -d ${VANTREL_RELEASE_DATE}
  OUTPUT_VARIABLE VANTREL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(changelog.in changelog @ONLY)
vantrel_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
