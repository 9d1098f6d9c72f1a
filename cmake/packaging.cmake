# Installing and packaging the programs.
#
# Linux and macOS (GNUInstallDirs): the programs in bin, their manual pages
# in man1, the hand-off scripts Txt2Clip.exe and tclip.exe in
# share/kanaro/handoff, the README and the licence (as copyright) in
# share/doc/kanaro.
# CPack makes a Debian package of it.
#
# Windows: kanaro.exe, kanaro-pipe.exe, the README and the licence side by
# side at the top of the folder, which CPack packs as a .zip.

include(GNUInstallDirs)

if(WIN32)
  install(TARGETS kanaro kanaro-pipe RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  # A name that Windows opens with a double click.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS kanaro kanaro-pipe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual pages, compressed as Debian's policy has them; man reads both.
  find_program(KANARO_GZIP gzip REQUIRED)
  set(kanaro_man_pages)
  foreach(page kanaro.1 kanaro-pipe.1)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      # -n: no name or time stamp, so that the package is the same each time.
      COMMAND ${KANARO_GZIP} -n -9 -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} > ${compressed}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND kanaro_man_pages ${compressed})
  endforeach()
  add_custom_target(kanaro_man_pages ALL DEPENDS ${kanaro_man_pages})
  install(FILES ${kanaro_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(PROGRAMS handoff/Txt2Clip.exe handoff/tclip.exe
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kanaro/handoff)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Under the name Debian gives every package's licence.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME kanaro)
set(CPACK_PACKAGE_VENDOR "kanaro project")
set(CPACK_PACKAGE_CONTACT "kanaro project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "ruby (furigana) reader and converter for Japanese text in Shift-JIS")
# One paragraph, in lines that dpkg shows as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kanaro takes Japanese text in code page 932 (Shift-JIS) from the"
  "clipboard, or as kanaro-pipe from standard input, reads its ruby"
  "annotations and writes a converted copy: each annotated word replaced"
  "by its reading or its base, or kept as HTML ruby. It learns the"
  "base-reading pairs it reads, can keep them in a dictionary, annotates"
  "later plain occurrences, writes out iteration marks and modernises the"
  "notation. Hand-off scripts put the output back on the desktop clipboard.")
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  # The libraries the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # kanaro reads the clipboard through one of these, and the hand-off
  # scripts write it with one of them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xclip | xsel | wl-clipboard")
  # iconv, which the scripts also use, comes with libc-bin: an essential
  # package, always installed, which Debian's policy does not let a package
  # name without a version.
endif()

include(CPack)
