# Fills the program folder: cmake -DSOURCE=<resources> -DDEST=<bin> -P StageProgramFolder.cmake
if(NOT EXISTS "${DEST}/Customer.ini")
  file(COPY "${SOURCE}/Customer.ini" DESTINATION "${DEST}")
endif()
file(MAKE_DIRECTORY "${DEST}/help" "${DEST}/reports" "${DEST}/backup" "${DEST}/sounds")
file(COPY "${SOURCE}/help/" DESTINATION "${DEST}/help")
