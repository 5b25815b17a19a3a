# Installs the default Customer.ini (and the watch service's sample
# watch.conf) as the computer's configuration:
# /etc/tarnwick-remote for the prefix /usr, <prefix>/etc/tarnwick-remote
# otherwise. An existing file is the administrator's: it is kept.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_tarn_etc "/etc/tarnwick-remote")
else()
  set(_tarn_etc "${CMAKE_INSTALL_PREFIX}/etc/tarnwick-remote")
endif()
foreach(_tarn_file IN ITEMS "${TARN_CUSTOMER_INI}" "${TARN_WATCH_CONF}")
  get_filename_component(_tarn_name "${_tarn_file}" NAME)
  if(EXISTS "$ENV{DESTDIR}${_tarn_etc}/${_tarn_name}")
    message(STATUS "Keeping: $ENV{DESTDIR}${_tarn_etc}/${_tarn_name}")
  else()
    file(INSTALL DESTINATION "${_tarn_etc}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${_tarn_file}")
  endif()
endforeach()
# The watch service's unit, where systemd looks for a package's units.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_tarn_units "/lib/systemd/system")
else()
  set(_tarn_units "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
file(INSTALL DESTINATION "${_tarn_units}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${TARN_WATCH_UNIT}")
