# `cpack -G DEB` in the build directory: a Debian package of what `cmake --install` installs,
# its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME partshare)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "partshare maintainers <maintainers@partshare.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time rather than linked, so shlibdeps cannot see them: the printed report needs
# libcups, the history of the calculations libsqlite3; without libasound the program runs
# silently.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, libsqlite3-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")
# CPack puts the summary first and wraps this below it as the package's long description.
set(CPACK_PACKAGE_DESCRIPTION "partshare works out each doctor's profit share of a group \
medical practice of one to nine doctors for a month, a quarter or a year: the period's \
expenses, salaries, deductible expenses and each doctor's payments are typed in, and the \
results are shown page by page and printed. It runs in a terminal of at least 80x25 with \
the keyboard and the mouse, sounds its tones through ALSA and prints through CUPS or a \
printer device.")

include(CPack)
