# Where each program and file goes when installed (cmake --install, and the
# Debian package made from that). A program's own CMakeLists.txt calls
# intro_install_program() beside its add_executable(); data files use plain
# install() rules with the destinations below, e.g.
#   install(FILES bbs-intro.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
include(GNUInstallDirs)

# Files the package shares between programs: BBSINTRO.COM and the page.
set(INTRO_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/bbs-intro)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(INTRO_MAN_PAGES)
  find_program(INTRO_HELP2MAN help2man)
  find_program(INTRO_GZIP gzip)
  if(NOT INTRO_HELP2MAN OR NOT INTRO_GZIP)
    message(FATAL_ERROR "help2man or gzip not found: run scripts/install-deps package, or configure with -DINTRO_MAN_PAGES=OFF")
  endif()
endif()

# Installs TARGET into bin/ and, with INTRO_MAN_PAGES, its manual page in
# section 1, made by help2man from the program's own --help and --version.
# SUMMARY is the page's one-line description. Both belong to the install
# component TARGET, so that a build of one program installs it alone
# (cmake --install BUILD --component TARGET); the package holds them all.
function(intro_install_program target summary)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${target})
  if(NOT INTRO_MAN_PAGES)
    return()
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
  # help2man runs the program through the shell, unquoted: it is given a
  # path without spaces, relative to the program's own folder, after the
  # emulator of a cross build.
  set(program "./$<TARGET_FILE_NAME:${target}>")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set(program "${emulator} ${program}")
  endif()
  add_custom_command(
    OUTPUT "${page}.gz"
    COMMAND "${INTRO_HELP2MAN}" --no-info --section=1 "--name=${summary}" "--output=${page}"
      "${program}"
    COMMAND "${INTRO_GZIP}" -9nf "${page}"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
    DEPENDS ${target}
    COMMENT "Making the manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS "${page}.gz")
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${target})
endfunction()
