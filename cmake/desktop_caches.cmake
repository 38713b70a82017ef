# Install step: brings the desktop's caches up to date when installing
# straight into place, so that "Open With" offers the program at once. A
# package installs into a staging folder (DESTDIR) and leaves this to its
# own triggers.
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${APP_DATADIR}")
set(steps
  "update-mime-database|${share}/mime"
  "update-desktop-database|-q|${share}/applications"
  "gtk-update-icon-cache|-q|-t|-f|${share}/icons/hicolor")
foreach(step IN LISTS steps)
  string(REPLACE "|" ";" step "${step}")
  list(POP_FRONT step tool)
  find_program(path_${tool} ${tool})
  # A desktop without the tool has no such cache to update.
  if(path_${tool})
    execute_process(COMMAND ${path_${tool}} ${step} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(WARNING "${tool} ended with ${status}: the desktop may not know the new entry until it runs again")
    endif()
  endif()
endforeach()
