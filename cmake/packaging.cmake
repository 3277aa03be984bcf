# Installing and packaging. On Linux: lorvex-convert, its man page and its
# copyright file, and a Debian package of them. On Windows: a zip with the
# window program, the command line, a short readme in Japanese and English
# and the licence. tools/release makes both, and tools/check-release checks
# what they hold.
include(GNUInstallDirs)

set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lorvex")
set(CPACK_PACKAGE_CONTACT "Lorvex maintainers <maintainers@lorvex.invalid>")
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  # The man page is written in scdoc and made into roff at build time.
  find_program(LORVEX_SCDOC scdoc)
  if(NOT LORVEX_SCDOC)
    message(FATAL_ERROR "scdoc, which makes the man page, is missing: run tools/setup")
  endif()
  set(LORVEX_MAN_SOURCE "${PROJECT_SOURCE_DIR}/docs/lorvex-convert.1.scd")
  set(LORVEX_MAN "${CMAKE_BINARY_DIR}/docs/lorvex-convert.1")
  add_custom_command(OUTPUT "${LORVEX_MAN}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/docs"
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" "${LORVEX_SCDOC}" "${LORVEX_MAN_SOURCE}" "${LORVEX_MAN}"
    COMMAND gzip -9nf "${LORVEX_MAN}"
    DEPENDS "${LORVEX_MAN_SOURCE}"
    COMMENT "Making the man page lorvex-convert.1"
    VERBATIM)
  add_custom_target(lorvex-convert-man ALL DEPENDS "${LORVEX_MAN}.gz")

  # The licence in Debian's machine-readable form, made from LICENSE: its
  # copyright line, then its terms as the text of the Expat licence (Debian's
  # name for this MIT licence).
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission .*)$")
    message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(LORVEX_COPYRIGHT_FILE "${CMAKE_BINARY_DIR}/docs/copyright")
  file(WRITE "${LORVEX_COPYRIGHT_FILE}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Lorvex
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${holders}
License: Expat
 ${terms}
")

  install(TARGETS lorvex-convert RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${LORVEX_MAN}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${LORVEX_COPYRIGHT_FILE}"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/lorvex-convert")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME lorvex-convert)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rewrites text files in place so that every line break is CR LF")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "lorvex-convert turns every line break of a text file into CR LF, in place\n"
    "or as a filter. It is made for Japanese Windows text (Shift-JIS): an LF\n"
    "that is the second byte of a two-byte character is left alone. UTF-8 and\n"
    "UTF-16 are recognised, binary files left alone. Files are replaced\n"
    "atomically, keep their permissions, owner and links, and are not written\n"
    "at all when nothing changes.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
else()
  # The readme and the licence are kept in UTF-8 with LF; Windows users get
  # Shift-JIS with CR LF. A character Shift-JIS cannot write fails the build.
  set(LORVEX_WINDOWS_TEXTS)
  foreach(pair "docs/windows-readme.txt=readme.txt" "LICENSE=LICENSE.txt")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/${name}"
      COMMAND python3 -c
        "import sys; t = open(sys.argv[1], encoding='utf-8').read().replace('@PROJECT_VERSION@', sys.argv[3]); open(sys.argv[2], 'wb').write(t.replace('\\n', '\\r\\n').encode('cp932'))"
        "${PROJECT_SOURCE_DIR}/${source}" "${CMAKE_BINARY_DIR}/${name}" "${PROJECT_VERSION}"
      DEPENDS "${PROJECT_SOURCE_DIR}/${source}"
      COMMENT "Making ${name}"
      VERBATIM)
    list(APPEND LORVEX_WINDOWS_TEXTS "${CMAKE_BINARY_DIR}/${name}")
  endforeach()
  add_custom_target(lorvex-windows-texts ALL DEPENDS ${LORVEX_WINDOWS_TEXTS})

  install(TARGETS lorvex lorvex-convert RUNTIME DESTINATION .)
  install(FILES ${LORVEX_WINDOWS_TEXTS} DESTINATION .)
  # The 64-bit lorvex-convert.exe comes from the win64 build, under the same
  # name in x64\ as the readme says.
  set(LORVEX_WIN64_CONVERT "" CACHE FILEPATH "lorvex-convert.exe of the win64 build, for the zip")
  if(LORVEX_WIN64_CONVERT)
    install(PROGRAMS "${LORVEX_WIN64_CONVERT}" DESTINATION x64 RENAME lorvex-convert.exe)
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME lorvex)
  set(CPACK_PACKAGE_FILE_NAME "lorvex-${PROJECT_VERSION}-windows")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
