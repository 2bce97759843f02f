# SPDX-License-Identifier: MIT
# The Debian package (cpack -G DEB in the build folder): the shared library,
# its headers and CMake and pkg-config files, the viewer and the renderer with
# their desktop entries and icons, and the Designer plugin, all in one package.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chromapane)
# The changelog goes compressed at the highest level and without a time stamp,
# as Debian's policy wants it.
set(CHROMAPANE_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog
  OUTPUT_FILE ${CHROMAPANE_CHANGELOG} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CHROMAPANE_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chromapane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chromapane)
set(CPACK_PACKAGE_VENDOR "the Chromapane authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qt 6 view control for text coloured by ANSI escape sequences")
set(CPACK_PACKAGE_DESCRIPTION "TChromapane is a reusable Qt 6 widget that shows text documents and logs
whose lines carry ANSI colour escape sequences, with scrolling, page markers,
search and printing. The package holds the shared library with its headers,
CMake package and pkg-config file, a Qt Designer plugin, the everyday viewer
chromapane, the control's demonstration chromapane-demo and the renderer
chromapane-render.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Chromapane developers <chromapane@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the package's own library for the Designer plugin here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/chromapane)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library's folder is in ldconfig's path: ask for its cache update by trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
