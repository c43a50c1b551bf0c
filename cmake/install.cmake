# `cmake --install`: the program and its manual page, at the system's usual places. The
# Debian package (debian/) installs through these rules too.
include(GNUInstallDirs)

install(TARGETS partshare RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/partshare.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
