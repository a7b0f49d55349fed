# Installation and the Debian package.
#
# `cmake --install <build> --prefix <folder>` makes <folder> a program folder
# that runs from anywhere: both programs, and beside them real copies of the
# shipped files (in a build folder data/ and library/ are links into the
# source tree), the marker that tells the programs they are installed (they
# then write nothing into their own folder, see core/paths.h), the desktop
# entry and the icon. `cpack -G DEB` in the build folder packs the same under
# /opt/tarnwick, with links from /usr/bin and the desktop's folders.

# What build-tree runs leave in the source's data folder (library indexes,
# numeric output; see .gitignore) is not shipped.
set(tw_not_shipped PATTERN "*.INX" EXCLUDE PATTERN "*.inx" EXCLUDE REGEX "/data/[^/]*\\.[TADW]NO$" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION data COMPONENT Runtime ${tw_not_shipped})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/library/ DESTINATION library COMPONENT Runtime ${tw_not_shipped})
install(FILES ${PROJECT_SOURCE_DIR}/data/default.san ${PROJECT_SOURCE_DIR}/app/install/tarnwick.installed
        DESTINATION . COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/app/install/tarnwick.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT Runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs COMPONENT Runtime)
# The manuals the build lays out beside the programs (UG.PDF, RM.PDF; see
# app/CMakeLists.txt) stay beside them, where Help opens them.
install(FILES ${PROJECT_BINARY_DIR}/app/UG.PDF ${PROJECT_BINARY_DIR}/app/RM.PDF DESTINATION . COMPONENT Runtime)

# The desktop entry names the installed program by its full path, which is
# known only when installing (--prefix may differ from the configured one).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  file(READ \"${PROJECT_SOURCE_DIR}/app/install/tarnwick.desktop.in\" entry)
  string(REPLACE \"@TW_PROGRAM@\" \"\${prefix}/tarnwick\" entry \"\${entry}\")
  string(REPLACE \"@TW_ICON@\" \"\${prefix}/share/icons/hicolor/scalable/apps/tarnwick.svg\" entry \"\${entry}\")
  set(target \"\$ENV{DESTDIR}\${prefix}/share/applications/tarnwick.desktop\")
  message(STATUS \"Installing: \${target}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${prefix}/share/applications\")
  file(WRITE \"\${target}\" \"\${entry}\")
" COMPONENT Runtime)

# The package only: the command on the PATH and the desktop entry and icon
# where desktops look for them, as links into /opt/tarnwick. A plain install
# into a prefix leaves them out (EXCLUDE_FROM_ALL).
set(TW_PACKAGE_PREFIX /opt/tarnwick)
install(CODE "
  set(root \"\$ENV{DESTDIR}\")
  file(MAKE_DIRECTORY \"\${root}/usr/bin\" \"\${root}/usr/share/applications\"
       \"\${root}/usr/share/icons/hicolor/scalable/apps\")
  file(CREATE_LINK ${TW_PACKAGE_PREFIX}/tarnwick \"\${root}/usr/bin/tarnwick\" SYMBOLIC)
  file(CREATE_LINK ${TW_PACKAGE_PREFIX}/share/applications/tarnwick.desktop
       \"\${root}/usr/share/applications/tarnwick.desktop\" SYMBOLIC)
  file(CREATE_LINK ${TW_PACKAGE_PREFIX}/share/icons/hicolor/scalable/apps/tarnwick.svg
       \"\${root}/usr/share/icons/hicolor/scalable/apps/tarnwick.svg\" SYMBOLIC)
" COMPONENT SystemLinks EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Circuit design and simulation workbench")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TW_PACKAGE_PREFIX})
# The install step writes below a staging root with the real prefix, so the
# desktop entry names /opt/tarnwick and the links' absolute places work.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${TW_PACKAGE_PREFIX})
set(CPACK_COMPONENTS_ALL Runtime SystemLinks)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Qt and C++ libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
