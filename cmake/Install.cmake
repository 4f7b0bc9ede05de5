# The installed product: one program folder with the layout of build/bin
# (programs, the libraries loaded by file name, the embedded engine's
# configuration, branding, catalogues, help), the commands a user types as
# links in bin/, the service unit of the communication process, the menu
# entry, and the Debian package made from all of it by CPack.
#   cmake --install build --prefix P      P/lib/ventiq/..., P/bin/ventiq, ...
#   cpack -G DEB --config build/CPackConfig.cmake
# Installing never builds: the suite is built first (scripts/build, or the
# target ventiq_suite alone).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VENTIQ_INSTALL_DIR lib/ventiq)

# Programs and libraries. The module libraries find their siblings through
# $ORIGIN; the programs link none of them.
install(TARGETS
    Ventiq dravik dravikpasswd mirrex kelbrin trasvel halvrin ventiq_createdb
    marlun ruvocomlibrary modbus ruvobusv3
  RUNTIME DESTINATION ${VENTIQ_INSTALL_DIR}
  LIBRARY DESTINATION ${VENTIQ_INSTALL_DIR})

# Everything the installed suite holds, as one target: `scripts/run` builds
# only this (the tests and benchmarks come with `scripts/test`, in the same
# build folder), and `cmake --install` needs no more. The embedded engine's
# folder and the floor plan are made when CMake configures.
add_custom_target(ventiq_suite)
add_dependencies(ventiq_suite
  Ventiq dravik dravikpasswd mirrex kelbrin trasvel halvrin ventiq_createdb
  marlun ruvocomlibrary modbus ruvobusv3
  ventiq_branding ventiq_translations ventiq_help ventiq_package_docs ventiq_manpages)

# Made at build time next to the programs: the branding file, the catalogues,
# the help pages, the floor plan a new database's root zone shows, and the
# embedded engine's folder (its links to the system's engine parts are kept
# as links).
install(FILES
    ${CMAKE_BINARY_DIR}/bin/ventiq.vqb
    ${CMAKE_BINARY_DIR}/bin/Ventiq.EN
    ${CMAKE_BINARY_DIR}/bin/Ventiq.DEU
  DESTINATION ${VENTIQ_INSTALL_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/help ${CMAKE_BINARY_DIR}/bin/plans ${CMAKE_BINARY_DIR}/bin/firebird
  DESTINATION ${VENTIQ_INSTALL_DIR})
# The ARP helper's installation step, run by the package's scripts.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/halvrin/install-halvrin DESTINATION ${VENTIQ_INSTALL_DIR})

# Commands a user types: relative links into the program folder, so that
# every program still finds its folder (it follows the link to itself).
foreach(pair "ventiq;Ventiq" "ventiq-createdb;ventiq-createdb" "dravikpasswd;dravikpasswd"
             "mirrex;mirrex" "kelbrin;kelbrin" "trasvel;trasvel")
  list(GET pair 0 command)
  list(GET pair 1 program)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${command}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Installing: \${link}\")
    file(CREATE_LINK ../${VENTIQ_INSTALL_DIR}/${program} \"\${link}\" SYMBOLIC)")
endforeach()

# The communication process as a service of a control computer, the main
# program in the application menu.
# The unit names the program by the prefix of the installation, known only
# when it is installed (cpack installs to /usr).
install(CODE "
  set(VENTIQ_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(VENTIQ_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${VENTIQ_INSTALL_DIR}\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/ventiq-dravik.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/ventiq-dravik.service.in\" \"\${unit}\" @ONLY)")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ventiq.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ventiq.svg DESTINATION share/icons/hicolor/scalable/apps)

# What Debian asks of every package: copyright and a compressed changelog.
set(doc ${CMAKE_BINARY_DIR}/packaging/doc)
file(MAKE_DIRECTORY ${doc})
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${doc}/copyright COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${doc}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
  COMMAND gzip -9nf -k ${doc}/changelog.Debian
  DEPENDS ${doc}/changelog.Debian VERBATIM)
add_custom_target(ventiq_package_docs ALL DEPENDS ${doc}/changelog.Debian.gz)
# Manual pages of the commands in bin/, compressed as Debian wants them.
set(manpages)
foreach(command ventiq ventiq-createdb dravikpasswd mirrex kelbrin trasvel)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${command}.1 ${doc}/${command}.1 @ONLY)
  add_custom_command(OUTPUT ${doc}/${command}.1.gz
    COMMAND gzip -9nf -k ${doc}/${command}.1
    DEPENDS ${doc}/${command}.1 VERBATIM)
  list(APPEND manpages ${doc}/${command}.1.gz)
endforeach()
add_custom_target(ventiq_manpages ALL DEPENDS ${manpages})
install(FILES ${manpages} DESTINATION share/man/man1)
install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz DESTINATION share/doc/ventiq)
# The site guide (installing, accounts, the service, upgrade, removal) as the
# package's README; the developer README stays in the source tree.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/site-guide.md DESTINATION share/doc/ventiq RENAME README.md)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME ventiq)

set(CPACK_PACKAGE_NAME ventiq)
set(CPACK_PACKAGE_VENDOR Ruvomarvo)
set(CPACK_PACKAGE_CONTACT "Ventiq maintainers <ventiq@ruvomarvo.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning and monitoring of EC fan installations")
set(CPACK_PACKAGE_DESCRIPTION "Ventiq commissions, configures and monitors installations of
electronically commutated fans on ruvoBUS V3 and Modbus lines: the main
program, the communication process dravik (also as a service for further
control computers), the database and bus tools and the embedded database
engine's configuration.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ruvomarvo.example/ventiq")
# The libraries the programs link are found by dpkg-shlibdeps; what they load
# at run time is named here: the Firebird driver of Qt SQL, the embedded
# engine (firebird3.0-server-core, not the server), the FTDI driver, and the
# tools of the package's scripts. The Firebird server is only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-ibase, firebird3.0-server-core, libftdi1-2, libcap2-bin, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package as a site gets it, from the built tree (label packaging).
add_test(NAME packaging_test COMMAND ${CMAKE_SOURCE_DIR}/packaging/test-package ${CMAKE_BINARY_DIR})
# The hardening check holds where the tree carries the flags (not in the
# sanitizer or debug build).
if(VENTIQ_HARDENED)
  set(hardened 1)
else()
  set(hardened 0)
endif()
set_tests_properties(packaging_test PROPERTIES LABELS packaging TIMEOUT 600 ENVIRONMENT "VENTIQ_HARDENED=${hardened}")
