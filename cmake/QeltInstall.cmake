# Installation (GNUInstallDirs) and the two Debian packages (CPack, DEB).
# Components: qelt-api-tester (the console) and qelt-pc-sim (the simulator).
include(GNUInstallDirs)

set(QELT_CONSOLE_ID org.qelt.QeltApiTester)
set(QELT_SIM_ID org.qelt.QeltPcSimulator)
set(QELT_SCREENSHOT_URL "https://qelt.invalid/screenshot.png" CACHE STRING
    "Web address of docs/screenshot.png, for the console's AppStream data")

set(QELT_DATA_OUT ${CMAKE_BINARY_DIR}/data)
set(QELT_CONSOLE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qelt-api-tester)
set(QELT_SIM_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qelt-pc-sim)

configure_file(data/${QELT_CONSOLE_ID}.metainfo.xml.in ${QELT_DATA_OUT}/${QELT_CONSOLE_ID}.metainfo.xml @ONLY)
configure_file(data/${QELT_SIM_ID}.metainfo.xml ${QELT_DATA_OUT}/${QELT_SIM_ID}.metainfo.xml COPYONLY)
set(QELT_MOBILITY_MODULE_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/qelt-api-tester)
configure_file(docs/man/qelt-api-tester.1 ${QELT_DATA_OUT}/man/qelt-api-tester.1 @ONLY)
configure_file(docs/man/qelt-pc-sim.1 ${QELT_DATA_OUT}/man/qelt-pc-sim.1 @ONLY)

# Man pages and the changelog go out compressed as Debian wants them (gzip -9n:
# no name or time stamp, so the package is reproducible). The 48 px icons are
# rendered from the scalable ones.
find_program(QELT_GZIP gzip REQUIRED)
find_program(QELT_RSVG_CONVERT rsvg-convert)
set(QELT_DATA_OUTPUTS)
foreach(page qelt-api-tester qelt-pc-sim)
    add_custom_command(OUTPUT ${QELT_DATA_OUT}/man/${page}.1.gz
        COMMAND ${QELT_GZIP} -9nc ${QELT_DATA_OUT}/man/${page}.1 > ${QELT_DATA_OUT}/man/${page}.1.gz
        DEPENDS ${QELT_DATA_OUT}/man/${page}.1 VERBATIM)
    list(APPEND QELT_DATA_OUTPUTS ${QELT_DATA_OUT}/man/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${QELT_DATA_OUT}/changelog.gz
    COMMAND ${QELT_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${QELT_DATA_OUT}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
list(APPEND QELT_DATA_OUTPUTS ${QELT_DATA_OUT}/changelog.gz)
if(QELT_RSVG_CONVERT)
    foreach(id ${QELT_CONSOLE_ID} ${QELT_SIM_ID})
        add_custom_command(OUTPUT ${QELT_DATA_OUT}/48x48/${id}.png
            COMMAND ${CMAKE_COMMAND} -E make_directory ${QELT_DATA_OUT}/48x48
            COMMAND ${QELT_RSVG_CONVERT} -w 48 -h 48 -o ${QELT_DATA_OUT}/48x48/${id}.png
                    ${PROJECT_SOURCE_DIR}/data/${id}.svg
            DEPENDS ${PROJECT_SOURCE_DIR}/data/${id}.svg VERBATIM)
        list(APPEND QELT_DATA_OUTPUTS ${QELT_DATA_OUT}/48x48/${id}.png)
    endforeach()
else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: the 48 px icons are left out")
endif()
add_custom_target(qelt_data ALL DEPENDS ${QELT_DATA_OUTPUTS})

# The console.
install(TARGETS qelt-api-tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qelt-api-tester)
# Its mobility component, a private module (src/platform/mobilitymodule.h).
install(TARGETS qelt-mobility-http LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qelt-api-tester
    COMPONENT qelt-api-tester)
install(FILES data/${QELT_CONSOLE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT qelt-api-tester)
install(FILES ${QELT_DATA_OUT}/${QELT_CONSOLE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT qelt-api-tester)
install(FILES README.md docs/dbus-errors.md docs/mobility-protocol.md docs/screenshot.png LICENSE
    packaging/copyright ${QELT_DATA_OUT}/changelog.gz
    DESTINATION ${QELT_CONSOLE_DOCDIR} COMPONENT qelt-api-tester)
install(FILES ${QELT_DATA_OUT}/man/qelt-api-tester.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT qelt-api-tester)

# The simulator, with the two D-Bus interfaces it implements.
install(TARGETS qelt-pc-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qelt-pc-sim)
install(FILES data/${QELT_SIM_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT qelt-pc-sim)
install(FILES ${QELT_DATA_OUT}/${QELT_SIM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT qelt-pc-sim)
install(FILES dbus/org.qelt.QeltPc1.xml dbus/org.qelt.QeltPcSimulator1.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces COMPONENT qelt-pc-sim)
install(FILES src/sim/README-sim.md src/sim/example-sim.ini LICENSE packaging/copyright
    ${QELT_DATA_OUT}/changelog.gz DESTINATION ${QELT_SIM_DOCDIR} COMPONENT qelt-pc-sim)
install(FILES ${QELT_DATA_OUT}/man/qelt-pc-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT qelt-pc-sim)

# Icons of both.
foreach(pair "${QELT_CONSOLE_ID}:qelt-api-tester" "${QELT_SIM_ID}:qelt-pc-sim")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 id)
    list(GET pair 1 component)
    install(FILES data/${id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT ${component})
    if(QELT_RSVG_CONVERT)
        install(FILES ${QELT_DATA_OUT}/48x48/${id}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
            COMPONENT ${component})
    endif()
endforeach()

# Debian packages: scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelt-api-tester)
set(CPACK_PACKAGE_VENDOR "The QELT API Tester developers")
set(CPACK_PACKAGE_CONTACT "The QELT API Tester developers <developers@qelt.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL qelt-api-tester qelt-pc-sim)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE qelt-api-tester)
set(CPACK_DEBIAN_QELT-API-TESTER_PACKAGE_NAME qelt-api-tester)
set(CPACK_DEBIAN_QELT-PC-SIM_PACKAGE_NAME qelt-pc-sim)
# The window needs a Qt platform plugin (loaded at run time, so the shared
# library scan cannot see it) and both programs a session bus.
set(CPACK_DEBIAN_QELT-API-TESTER_PACKAGE_DEPENDS "qt6-qpa-plugins, default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_QELT-PC-SIM_PACKAGE_DEPENDS "qt6-qpa-plugins, default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_QELT-API-TESTER_PACKAGE_RECOMMENDS qelt-pc-sim)
set(CPACK_COMPONENT_QELT-API-TESTER_DESCRIPTION
    "test console for the QELT-PC softphone's automation interface
One window groups every operation of the softphone's control component in
eleven frames (program manager, call control, DTMF, meet-me, ACD agent,
extension mobility, volume, recording, playback and more); every event the
softphone reports becomes a line in the trace. The softphone is reached over
the D-Bus session bus, extension mobility over HTTPS.

The simulator qelt-pc-sim stands in for the softphone.")
set(CPACK_COMPONENT_QELT-PC-SIM_DESCRIPTION
    "softphone simulator for the QELT API Tester
qelt-pc-sim owns the QELT-PC softphone's name on the D-Bus session bus and
answers every method of its automation interface with the events a desk phone
would give. Its window shows the lines and the operations received and plays
the network: incoming calls, a far end that answers, is busy or hangs up. A
second interface does the same for scripts, and an extension mobility service
can be started from its configuration file.")
include(CPack)
