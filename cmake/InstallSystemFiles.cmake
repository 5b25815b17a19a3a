# Installs the default Customer.ini (and the watch service's sample
# watch.conf) as the computer's configuration:
# /etc/tarnwick-remote for the prefix /usr, <prefix>/etc/tarnwick-remote
# otherwise. An existing file is the administrator's: it is kept.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_tarn_etc "/etc/tarnwick-remote")
else()
  set(_tarn_etc "${CMAKE_INSTALL_PREFIX}/etc/tarnwick-remote")
endif()
if(EXISTS "$ENV{DESTDIR}${_tarn_etc}/Customer.ini")
  message(STATUS "Keeping: $ENV{DESTDIR}${_tarn_etc}/Customer.ini")
else()
  file(INSTALL DESTINATION "${_tarn_etc}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES "${TARN_CUSTOMER_INI}")
endif()

if(EXISTS "$ENV{DESTDIR}${_tarn_etc}/watch.conf")
  message(STATUS "Keeping: $ENV{DESTDIR}${_tarn_etc}/watch.conf")
else()
  file(INSTALL DESTINATION "${_tarn_etc}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES "${TARN_WATCH_CONF}")
endif()
# The watch service's unit, where systemd looks for a package's units.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_tarn_units "/lib/systemd/system")
else()
  set(_tarn_units "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
file(INSTALL DESTINATION "${_tarn_units}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${TARN_WATCH_UNIT}")
