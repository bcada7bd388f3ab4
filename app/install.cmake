# Installs the program with its menu entry, icon, manual page and AppStream
# metadata in the usual places of a Linux desktop (freedesktop.org menu and
# icon theme specifications).
include(GNUInstallDirs)

set(ORDAVO_HOMEPAGE "https://tamsel.example/ordavo" CACHE STRING
    "Web page of Ordavo; software centres load the screenshot from <page>/screenshot.png")

set(ORDAVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
find_program(ORDAVO_GZIP gzip REQUIRED)

# Manual pages are stored compressed, without name or time stamp, so two
# builds of the same text give the same bytes.
function(ordavo_gzip input output)
    execute_process(COMMAND ${ORDAVO_GZIP} -9nc ${input} OUTPUT_FILE ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

configure_file(${ORDAVO_PACKAGING_DIR}/ordavo.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/ordavo.1 @ONLY)
configure_file(${ORDAVO_PACKAGING_DIR}/de/ordavo.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/de/ordavo.1 @ONLY)
ordavo_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/ordavo.1 ${CMAKE_CURRENT_BINARY_DIR}/man/ordavo.1.gz)
ordavo_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/de/ordavo.1 ${CMAKE_CURRENT_BINARY_DIR}/man/de/ordavo.1.gz)
configure_file(${ORDAVO_PACKAGING_DIR}/de.tamsel.ordavo.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/de.tamsel.ordavo.metainfo.xml @ONLY)

install(TARGETS ordavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/desktop/ordavo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/de.tamsel.ordavo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/ordavo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Rendered from ordavo.svg by
#   rsvg-convert -w 48 -h 48 app/resources/ordavo.svg -o app/resources/desktop/ordavo-48.png
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/desktop/ordavo-48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
        RENAME ordavo.png)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/ordavo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/de/ordavo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
