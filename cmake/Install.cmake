include(GNUInstallDirs)

install(TARGETS tarnwick-remote linkmender tarnwick-watch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TARN_SHARE ${CMAKE_INSTALL_DATADIR}/tarnwick-remote)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${TARN_SHARE}/help)
install(FILES ${TARN_PROGRAM_FOLDER}/sounds/alarm.wav ${TARN_PROGRAM_FOLDER}/sounds/trouble.wav
        DESTINATION ${TARN_SHARE}/sounds)

foreach(app IN LISTS TARN_DESKTOP_APPS)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${app}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${app}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS TARN_ICON_SIZES)
    install(FILES ${TARN_DESKTOP_DIR}/icons/${size}x${size}/apps/${app}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()
install(FILES ${TARN_DESKTOP_DIR}/com.brandvale.TarnwickRemote.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Customer.ini: the prefix given at install time decides (/usr: /etc).
install(CODE "set(TARN_CUSTOMER_INI \"${CMAKE_SOURCE_DIR}/resources/Customer.ini\")")
# The watch service's sample watch.conf beside it, and its systemd unit
# (/lib/systemd/system for the prefix /usr, <prefix>/lib/systemd/system
# otherwise).
install(CODE "set(TARN_WATCH_CONF \"${CMAKE_SOURCE_DIR}/packaging/watch.conf\")")
install(CODE "set(TARN_WATCH_UNIT \"${CMAKE_SOURCE_DIR}/packaging/tarnwick-watch.service\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallSystemFiles.cmake)

# The layout installed into a scratch prefix, and the installed program
# started from it (after the build: it installs the build).
add_test(NAME InstallLayout
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install-layout.sh ${CMAKE_BINARY_DIR})
set_tests_properties(InstallLayout PROPERTIES TIMEOUT 120)
