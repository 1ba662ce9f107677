# What a release ships beside the two programs, from packaging/: their man
# pages (the version filled in, compressed as Debian has them),
# kestrom-cli's bash completion, the README.txt of the Wiz's zip (which
# scripts/device.sh takes from the device build's folder), and the Debian
# package, made by CPack (scripts/release.sh).
set(KESTROM_PACKAGING ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(KESTROM_RELEASE_DIR ${CMAKE_CURRENT_BINARY_DIR}/release)
option(KESTROM_DEB "Install the Debian package's changelog too (scripts/release.sh)" OFF)
set(KESTROM_MAINTAINER "Odrin <odrin@example.org>" CACHE STRING "The Debian package's maintainer")

# Made when CMake runs, not by a build target: an install after building
# only the two programs has them all.
foreach(page kestrom.1 kestrom-cli.1)
  configure_file(${KESTROM_PACKAGING}/man/${page}.in ${KESTROM_RELEASE_DIR}/${page} @ONLY)
endforeach()
configure_file(${KESTROM_PACKAGING}/wiz/README.txt.in ${KESTROM_RELEASE_DIR}/README.txt @ONLY)
# For the scripts that name files by the version (scripts/release.sh).
file(WRITE ${KESTROM_RELEASE_DIR}/version "${PROJECT_VERSION}\n")
# The changelog's date: SOURCE_DATE_EPOCH's when it is set (scripts/release.sh
# sets the last commit's), else the time CMake runs.
string(TIMESTAMP KESTROM_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${KESTROM_PACKAGING}/debian/changelog.in ${KESTROM_RELEASE_DIR}/changelog.Debian @ONLY)
# gzip -n leaves out the name and time, so the same text gives the same bytes.
foreach(file kestrom.1 kestrom-cli.1 changelog.Debian)
  execute_process(COMMAND gzip -9 -n -f -k ${file} WORKING_DIRECTORY ${KESTROM_RELEASE_DIR}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${KESTROM_RELEASE_DIR}/${file}")
  endif()
endforeach()

install(FILES ${KESTROM_RELEASE_DIR}/kestrom.1.gz ${KESTROM_RELEASE_DIR}/kestrom-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTROM_PACKAGING}/bash-completion/kestrom-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${KESTROM_PACKAGING}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KESTROM_DEB)
  install(FILES ${KESTROM_RELEASE_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The pages and the completion against the programs' own --help; once, in
# the plain build.
if(KESTROM_TESTS AND NOT ZEL_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME release.docs COMMAND ${PYTHON3_BIN} ${CMAKE_CURRENT_SOURCE_DIR}/tests/release/docs.py
           --cli $<TARGET_FILE:kestrom-cli> --kestrom $<TARGET_FILE:kestrom> --man ${KESTROM_RELEASE_DIR}
           --completion ${KESTROM_PACKAGING}/bash-completion/kestrom-cli)
  set_tests_properties(release.docs PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endif()

if(CMAKE_CROSSCOMPILING)
  return()
endif()
# kestrom_VERSION-1_ARCH.deb: its dependencies are dpkg-shlibdeps' reading
# of the libraries the programs link (SDL 1.2 among them), the programs
# stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${KESTROM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTROM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a GP2X Wiz card's launcher INI files in order")
file(READ ${KESTROM_PACKAGING}/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)
