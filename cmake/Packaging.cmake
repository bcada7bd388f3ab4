# The Debian package, built by `make package` (cpack -G DEB in the build folder).
#
# The package carries what `cmake --install` installs, plus the files Debian
# wants of every package: the copyright in machine-readable form, the
# changelog and the lintian overrides. Those three are installed by a script
# that only CPack runs, so a plain `cmake --install` leaves them out.

set(ORDAVO_MAINTAINER "Tamsel <ordavo@tamsel.example>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ordavo)
set(CPACK_PACKAGE_VENDOR Tamsel)
# All four parts; CPack would otherwise take only major.minor.patch.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORDAVO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies photos and videos from a camera card into a dated folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Ordavo copies or moves the photos and videos of a camera, a memory card or a
USB stick flat into one new folder of an archive, named after the date and
time of the import. It lists every file whose extension is named, subfolders
included, and lets the user uncheck those that should stay behind. A traffic
light tells whether the transfer may start, and why not.

The interface is German.")
# The licence text for CPack (the Debian package names it in its
# copyright file, packaging/copyright.in).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORDAVO_HOMEPAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the program links come from dpkg-shlibdeps. Of the plugins Qt
# loads at run time, the xcb platform plugin ships with libqt6gui6 and the SVG
# image and icon engine plugins (pictures, window icon) with libqt6svg6, both
# linked. Only the German texts of Qt's own dialogs are loaded without a link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The stand-ins for Tahoma and Courier New; without them Qt falls back to the
# system's sans and mono faces.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")

# Relocations resolved at start and their table made read-only, as Debian
# links its own programs.
target_link_options(ordavo PRIVATE LINKER:-z,relro,-z,now)

set(ORDAVO_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${ORDAVO_DEBIAN_DIR}/copyright @ONLY)
# A version without a Debian revision makes the package native, and lintian
# wants the changelog of a native package as changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${ORDAVO_DEBIAN_DIR}/changelog @ONLY)
ordavo_gzip(${ORDAVO_DEBIAN_DIR}/changelog ${ORDAVO_DEBIAN_DIR}/changelog.gz)

# CPack installs into DESTDIR, the package's staging folder.
file(CONFIGURE OUTPUT ${ORDAVO_DEBIAN_DIR}/install-debian-files.cmake @ONLY CONTENT [[
if("$ENV{DESTDIR}" STREQUAL "")
    message(FATAL_ERROR "The Debian files are installed by CPack only, into DESTDIR")
endif()
file(INSTALL "@ORDAVO_DEBIAN_DIR@/copyright" "@ORDAVO_DEBIAN_DIR@/changelog.gz"
     DESTINATION "@CPACK_PACKAGING_INSTALL_PREFIX@/share/doc/ordavo"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "@PROJECT_SOURCE_DIR@/packaging/lintian-overrides"
     DESTINATION "@CPACK_PACKAGING_INSTALL_PREFIX@/share/lintian/overrides"
     RENAME ordavo
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])
set(CPACK_INSTALL_SCRIPTS ${ORDAVO_DEBIAN_DIR}/install-debian-files.cmake)

# CPack's stripping leaves the compiler's notes; dh_strip removes them too.
find_program(ORDAVO_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)
file(CONFIGURE OUTPUT ${ORDAVO_DEBIAN_DIR}/strip-notes.cmake @ONLY CONTENT [[
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "@ORDAVO_STRIP@" --remove-section=.comment --remove-section=.note
                            "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${ORDAVO_DEBIAN_DIR}/strip-notes.cmake)

include(CPack)
