# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The installed tree: the program, its desktop entry, icons, AppStream metadata and manual page.
# The version is project()'s; the release date is that of the newest entry in debian/changelog,
# so the metadata and the manual page are the same on every build of one commit.

set(VARKOLEN_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${VARKOLEN_CHANGELOG} VARKOLEN_CHANGELOG_TRAILER REGEX "^ -- .*  " LIMIT_COUNT 1)
if(NOT VARKOLEN_CHANGELOG_TRAILER MATCHES
   "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: the newest entry has no date")
endif()
set(VARKOLEN_RELEASE_DAY ${CMAKE_MATCH_1})
set(VARKOLEN_RELEASE_YEAR ${CMAKE_MATCH_3})
set(VARKOLEN_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(VARKOLEN_MONTH_NAMES January February March April May June July August September October
  November December)
list(FIND VARKOLEN_MONTHS ${CMAKE_MATCH_2} VARKOLEN_MONTH_INDEX)
list(GET VARKOLEN_MONTH_NAMES ${VARKOLEN_MONTH_INDEX} VARKOLEN_RELEASE_MONTH_NAME)
math(EXPR VARKOLEN_RELEASE_MONTH "${VARKOLEN_MONTH_INDEX} + 1")
if(VARKOLEN_RELEASE_MONTH LESS 10)
  string(PREPEND VARKOLEN_RELEASE_MONTH 0)
endif()
if(VARKOLEN_RELEASE_DAY LESS 10)
  string(PREPEND VARKOLEN_RELEASE_DAY 0)
endif()
set(VARKOLEN_RELEASE_DATE ${VARKOLEN_RELEASE_YEAR}-${VARKOLEN_RELEASE_MONTH}-${VARKOLEN_RELEASE_DAY})

# The generated files are remade whenever their source or the changelog changes: configure_file
# and CMAKE_CONFIGURE_DEPENDS make the next build re-run this step first.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VARKOLEN_CHANGELOG})
configure_file(${PROJECT_SOURCE_DIR}/resources/varkolen.1.in ${PROJECT_BINARY_DIR}/varkolen.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/${VARKOLEN_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${VARKOLEN_APP_ID}.metainfo.xml @ONLY)

install(TARGETS varkolen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/${VARKOLEN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${VARKOLEN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${VARKOLEN_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${VARKOLEN_APP_ID}.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
# Left uncompressed: man reads it as it is, and the Debian package compresses it reproducibly.
install(FILES ${PROJECT_BINARY_DIR}/varkolen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
