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
    set(default_unit_dir /lib/systemd/system)
else()
    set(default_unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(CORVALIS_SYSTEMD_UNIT_DIR ${default_unit_dir} CACHE PATH "Folder of the systemd system units")
set(CORVALIS_DEFAULTS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/corvalis-backupd)
