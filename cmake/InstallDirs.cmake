# The installation folders, decided before the targets so that the programs
# can know where the package puts them (an installed program keeps its data
# in the per-user folders). The install rules are in cmake/Install.cmake.

# A Debian program lives under /usr unless the builder asks otherwise.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Installation prefix" FORCE)
endif()
include(GNUInstallDirs)

# Debian 12 keeps system units in /lib/systemd/system.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(CORVALIS_SYSTEMD_UNIT_DIR /lib/systemd/system)
else()
    set(CORVALIS_SYSTEMD_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(CORVALIS_DEFAULTS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/corvalis-backupd)
# Folders made by the install rules get Debian's usual mode whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
