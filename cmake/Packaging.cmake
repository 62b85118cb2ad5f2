# The Debian package: `cpack -G DEB` in the build folder packs what the install
# rules (cmake/Install.cmake) put into place, from the tree already built.
#
# Its dependencies are computed from the programs' libraries (dpkg-shlibdeps).
# It has no maintainer scripts: Debian's triggers refresh the MIME, desktop and
# icon caches, and the backup service's unit is shipped but not enabled.

set(CORVALIS_PACKAGE_MAINTAINER "Corvalis <contact@corvalis.ro>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvalis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvalis)
set(CPACK_PACKAGE_CONTACT ${CORVALIS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.corvalis.ro/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "public investment programme of a Romanian local authority")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Corvalis keeps the programme of public investments of a Romanian local\n"
    "authority (commune, town, city or county) budget year by budget year and\n"
    "writes the official report Formularul 14 from it as an .xlsx workbook. It\n"
    "keeps a history of changes and backs the database up as .crv archives.\n"
    "\n"
    "The package holds the desktop program (in Romanian), corvalis-cli for\n"
    "scripts, and corvalis-backupd, the remote backup service, with a confined\n"
    "systemd unit that is installed but not enabled.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # corvalis_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads OpenSSL at run time for TLS (the linker does not see it), and the
# service's unit makes its first certificate with the openssl command.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, openssl")
# The windows open the manual and the exported workbooks with the desktop's
# programs, through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# Debian's compressor; the package is unpacked by every dpkg.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The settings file of the service is the administrator's: an upgrade keeps it.
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/conffiles.in
               ${PROJECT_BINARY_DIR}/resources/installed/conffiles @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/resources/installed/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
