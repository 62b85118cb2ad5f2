# Where an installed Corvalis puts its files: the three programs in bin/, the
# desktop entry, icon, file type and AppStream data under share/, the manual
# pages, the backup service's systemd unit and its settings file. The package
# (cmake/Packaging.cmake) is made from exactly these rules.
#
# An installed program keeps its data in the per-user application data folder
# (its own folder is not writable); see app/startup.

install(TARGETS corvalis corvalis-cli corvalis-backupd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF drawing of corvalis-cli export --pdf (Qt Gui), run by corvalis-cli.
install(TARGETS corvalis-cli-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/corvalis)

set(desktop_src ${PROJECT_SOURCE_DIR}/resources/desktop)
set(generated ${PROJECT_BINARY_DIR}/resources/installed)
install(FILES ${desktop_src}/ro.corvalis.Corvalis.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_src}/corvalis.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
configure_file(${desktop_src}/ro.corvalis.Corvalis.metainfo.xml
               ${generated}/ro.corvalis.Corvalis.metainfo.xml @ONLY)
install(FILES ${generated}/ro.corvalis.Corvalis.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CORVALIS_ICON_THEME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Manual pages and the package's documents, compressed as Debian wants them
# (gzip -9n: no name, no time stamp, so the bytes do not change between builds).
find_program(CORVALIS_GZIP gzip REQUIRED)
function(corvalis_gzipped source output)
    configure_file(${source} ${generated}/${output} @ONLY)
    add_custom_command(
        OUTPUT ${generated}/${output}.gz
        COMMAND ${CORVALIS_GZIP} -9nc ${generated}/${output} > ${generated}/${output}.gz
        DEPENDS ${generated}/${output}
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY CORVALIS_GZIPPED ${generated}/${output}.gz)
endfunction()
set(man_src ${PROJECT_SOURCE_DIR}/resources/man)
corvalis_gzipped(${man_src}/corvalis.1 corvalis.1)
corvalis_gzipped(${man_src}/corvalis-cli.1 corvalis-cli.1)
corvalis_gzipped(${man_src}/corvalis-backupd.8 corvalis-backupd.8)
corvalis_gzipped(${PROJECT_SOURCE_DIR}/resources/debian/changelog changelog)
get_property(gzipped GLOBAL PROPERTY CORVALIS_GZIPPED)
add_custom_target(corvalis_install_files ALL DEPENDS ${gzipped})
install(FILES ${generated}/corvalis.1.gz ${generated}/corvalis-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/corvalis-backupd.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
# Debian names the documents' folder after the package.
install(FILES ${generated}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvalis)

# The backup service's unit (shipped, not enabled) and its settings file.
configure_file(${PROJECT_SOURCE_DIR}/resources/systemd/corvalis-backupd.service.in
               ${generated}/corvalis-backupd.service @ONLY)
install(FILES ${generated}/corvalis-backupd.service DESTINATION ${CORVALIS_SYSTEMD_UNIT_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/corvalis-backupd.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME corvalis-backupd)
