# Installing and packaging. On Linux: lorvex-convert and its man page, and a
# Debian package of them. On Windows: a zip with the window program, the
# command line and a short readme in Japanese and English. tools/release
# makes both.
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

  install(TARGETS lorvex-convert RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${LORVEX_MAN}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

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
  # The readme is kept in UTF-8 with LF; Windows users get Shift-JIS with CR LF.
  set(LORVEX_README_SOURCE "${PROJECT_SOURCE_DIR}/docs/windows-readme.txt")
  set(LORVEX_README "${CMAKE_BINARY_DIR}/readme.txt")
  add_custom_command(OUTPUT "${LORVEX_README}"
    COMMAND python3 -c
      "import sys; t = open(sys.argv[1], encoding='utf-8').read(); open(sys.argv[2], 'wb').write(t.replace('\\n', '\\r\\n').encode('cp932'))"
      "${LORVEX_README_SOURCE}" "${LORVEX_README}"
    DEPENDS "${LORVEX_README_SOURCE}"
    COMMENT "Making readme.txt"
    VERBATIM)
  add_custom_target(lorvex-windows-readme ALL DEPENDS "${LORVEX_README}")

  install(TARGETS lorvex lorvex-convert RUNTIME DESTINATION .)
  install(FILES "${LORVEX_README}" DESTINATION .)
  # The 64-bit lorvex-convert.exe comes from the win64 build.
  set(LORVEX_WIN64_CONVERT "" CACHE FILEPATH "lorvex-convert.exe of the win64 build, for the zip")
  if(LORVEX_WIN64_CONVERT)
    install(PROGRAMS "${LORVEX_WIN64_CONVERT}" DESTINATION x64)
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME lorvex)
  set(CPACK_PACKAGE_FILE_NAME "lorvex-${PROJECT_VERSION}-windows")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
