# Installation and packages: `cmake --install` puts the executable (and, on
# Linux, the man page) in place; CPack makes a .deb from a Linux build and a
# .zip from a Windows build.
include(GNUInstallDirs)

if(WIN32)
  # The .zip holds one folder with the executable and a short README.
  install(TARGETS Epochsieve RUNTIME DESTINATION .)
  configure_file(docs/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
else()
  install(TARGETS Epochsieve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/Epochsieve.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The packages are Epochsieve's own: a project that takes it in makes its own.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME Epochsieve)
set(CPACK_PACKAGE_VENDOR "Epochsieve")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "picks the epochs of a position log that lie within 0.1 s of listed moments")
set(CPACK_PACKAGE_CONTACT "Epochsieve developers")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME epochsieve)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_PACKAGE_DESCRIPTION
    "Epochsieve writes each line of a pos file (a position solution log) whose
date and time lie within 0.1 s of a moment listed in a timestamp file, such
as the shutter events of a camera, reduced to its date, its time and three
values.")
# The library versions come from the executable where dpkg-shlibdeps is
# there to read them (package dpkg-dev).
find_program(EPOCHSIEVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(EPOCHSIEVE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
