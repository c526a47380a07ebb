# "make deb": a Debian package of the programs and their files, installed
# under /usr. Its library dependencies come from dpkg-shlibdeps.
set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/vostrel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_folder})
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${doc_folder})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vostrel developers <maintainers@vostrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lookup table generator for program source")
set(CPACK_PACKAGE_DESCRIPTION
    "Vostrel builds numeric lookup tables for pasting into program source: sine
tables, curves, clamps, gamma ramps, in bytes or words, in hexadecimal or
decimal. You type a formula in X and K, the range of X, how many values you
want and the value of K; Vostrel evaluates the formula once per value, plots
the values and writes table.txt with your prefix, separator and count per
line. The window's interface is in Russian.

The package also holds vostrel-batch, the same table builder without a
window, for scripts and build systems.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vostrel.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the desktop's "open" for tables and help, Qt's
# window-system plugins, and the narrow sans face the captions are measured in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
