# Debian packages, one per program: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package does both).
include(GNUInstallDirs)
set(packaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS pelmora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# The modules the tool loads on first need, where its module search looks when installed.
install(TARGETS pelmora_network LIBRARY DESTINATION ${PELMORA_MODULE_INSTALL_DIR} COMPONENT tool)
if(TARGET pelmora_sounds)
    install(TARGETS pelmora_sounds LIBRARY DESTINATION ${PELMORA_MODULE_INSTALL_DIR} COMPONENT tool)
endif()
install(FILES ${packaging}/pelmora-tool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT tool)
foreach(size 16 24 32 48 64 72 96 128)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icon_${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME pelmora-tool.png COMPONENT tool)
endforeach()

install(TARGETS pelmora-shop-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
install(FILES ${packaging}/pelmora-shop-service.service
    ${packaging}/pelmora-shop-service-backup.service ${packaging}/pelmora-shop-service-backup.timer
    DESTINATION lib/systemd/system COMPONENT service)
install(FILES ${packaging}/pelmora-shop-service.default DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default
    RENAME pelmora-shop-service COMPONENT service)
install(PROGRAMS ${packaging}/nightly-backup DESTINATION lib/pelmora-shop-service COMPONENT service)
install(FILES ${PROJECT_SOURCE_DIR}/server/demo_catalog.csv
    DESTINATION ${CMAKE_INSTALL_DATADIR}/pelmora-shop-service COMPONENT service)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Pelmora")
set(CPACK_PACKAGE_CONTACT "Pelmora <support@pelmora.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL tool service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies as dpkg-shlibdeps finds them in the binaries, not kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME pelmora-tool)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "Goods entry and stocktake beside the till
 A small window a shop clerk keeps open next to the Pelmora cashier program: barcode
 lookup, goods entry and stocktake counts, sent over HTTPS to the shop service.")
# The window's texts are Chinese, and so are Qt's own dialogs with its translations.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME pelmora-shop-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "Companion HTTPS shop service for pelmora-tool
 Serves the shop protocol over HTTPS from a SQLite journal of stock-ins and counts, with a
 systemd unit that runs it as its own system user.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${packaging}/service/postinst
    ${packaging}/service/prerm ${packaging}/service/postrm ${packaging}/service/conffiles)

set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
