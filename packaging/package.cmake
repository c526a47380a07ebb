# "make deb": two Debian packages, installed under /usr. vostrel-batch is
# the table builder for scripts and build systems, with no toolkit;
# vostrel is the window, which depends on it. Their library dependencies
# come from dpkg-shlibdeps.
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
# Each package has its own documentation folder, as Debian asks.
foreach(component batch window)
  if(component STREQUAL "batch")
    set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/vostrel-batch)
  else()
    set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/vostrel)
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${doc_folder} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL batch window)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vostrel developers <maintainers@vostrel.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vostrel.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME vostrel-batch)
set(CPACK_COMPONENT_BATCH_DESCRIPTION
    "lookup table generator for program source, for scripts
vostrel-batch builds numeric lookup tables for pasting into program source:
sine tables, curves, clamps, gamma ramps, in bytes or words, in hexadecimal
or decimal, as text, C headers, assembler data or raw bytes. It evaluates a
formula in X and K once per value, as the Vostrel window does, and needs no
display and no toolkit: for scripts, build systems and containers.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vostrel)
# Beyond the libraries: the batch tool of the same version, the desktop's
# "open" for tables and help, Qt's window-system plugins, and the narrow
# sans face the captions are measured in.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "vostrel-batch (= ${PROJECT_VERSION}), xdg-utils, qt6-qpa-plugins, fonts-urw-base35")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "lookup table generator for program source
Vostrel builds numeric lookup tables for pasting into program source: sine
tables, curves, clamps, gamma ramps, in bytes or words, in hexadecimal or
decimal. You type a formula in X and K, the range of X, how many values you
want and the value of K; Vostrel evaluates the formula once per value, plots
the values and writes table.txt with your prefix, separator and count per
line. The window speaks Russian, and English under other locales.")
include(CPack)
