# Install step: writes the desktop entry for the prefix being installed to.
# The entry names the installed program by its full path, worked out now
# rather than when the build was configured, so that `cmake --install
# --prefix` and `make install PREFIX=…` give a launcher that starts the copy
# they installed.
set(OPALWRIGHT_BIN "${CMAKE_INSTALL_PREFIX}/${APP_BINDIR}/opalwright")
configure_file("${APP_SOURCE_DIR}/data/${APP_ID}.desktop.in" "${APP_BINARY_DIR}/data/${APP_ID}.desktop" @ONLY)
