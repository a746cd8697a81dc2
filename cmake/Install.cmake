# The installed tree (GNUInstallDirs), the desktop data files and the Debian package.
# The build tree mirrors the installed share/ folder, so that build/bin/meshkeep finds its
# default configuration and icon where an installed one does.
include(GNUInstallDirs)

set(MESHKEEP_APP_ID io.github.meshkeep.Meshkeep)
set(MESHKEEP_RELEASE_DATE 2026-12-21)
set(MESHKEEP_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/meshkeep)
set(MESHKEEP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/meshkeep)
set(MESHKEEP_SHARE_PATH ${CMAKE_INSTALL_PREFIX}/${MESHKEEP_SHARE_DIR})
set(MESHKEEP_DOC_PATH ${CMAKE_INSTALL_PREFIX}/${MESHKEEP_DOC_DIR})
set(MESHKEEP_BUILD_SHARE ${PROJECT_BINARY_DIR}/share)

# The MIME types Meshkeep opens, for the desktop entry, the thumbnailer entry and the AppStream
# data. The desktop's MIME database also types .obj files as application/x-tgif (a drawing
# format of the same extension), so that type is listed too. model/x-ply is defined by our
# share/mime/packages/meshkeep.xml, since Debian 12 knows no PLY type.
set(MESHKEEP_MIME_TYPES model/stl model/obj application/x-tgif model/3mf
  application/vnd.ms-3mfdocument model/x-ply)

list(JOIN MESHKEEP_MIME_TYPES ";" MESHKEEP_DESKTOP_MIME_TYPES)
string(APPEND MESHKEEP_DESKTOP_MIME_TYPES ";")
set(MESHKEEP_METAINFO_MIME_TYPES "")
foreach(mime_type IN LISTS MESHKEEP_MIME_TYPES)
  string(APPEND MESHKEEP_METAINFO_MIME_TYPES "    <mediatype>${mime_type}</mediatype>\n")
endforeach()

set(MESHKEEP_DESKTOP_FILE ${MESHKEEP_BUILD_SHARE}/applications/${MESHKEEP_APP_ID}.desktop)
set(MESHKEEP_METAINFO_FILE ${MESHKEEP_BUILD_SHARE}/metainfo/${MESHKEEP_APP_ID}.metainfo.xml)
configure_file(data/${MESHKEEP_APP_ID}.desktop.in ${MESHKEEP_DESKTOP_FILE} @ONLY)
configure_file(data/${MESHKEEP_APP_ID}.metainfo.xml.in ${MESHKEEP_METAINFO_FILE} @ONLY)
configure_file(data/meshkeep.1.in ${PROJECT_BINARY_DIR}/generated/man/meshkeep.1 @ONLY)
configure_file(data/changelog.Debian.in ${PROJECT_BINARY_DIR}/generated/doc/changelog @ONLY)
configure_file(config.ini ${MESHKEEP_BUILD_SHARE}/meshkeep/config.ini COPYONLY)

# Compressed without names or times, so that two builds give the same package.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(MESHKEEP_COMPRESSED "")
foreach(plain IN ITEMS man/meshkeep.1 doc/changelog)
  set(compressed ${PROJECT_BINARY_DIR}/generated/${plain}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_BINARY_DIR}/generated/${plain} > ${compressed}
    DEPENDS ${PROJECT_BINARY_DIR}/generated/${plain}
    VERBATIM)
  list(APPEND MESHKEEP_COMPRESSED ${compressed})
endforeach()

# The PNG icons are rendered from the one SVG at build time.
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)
set(MESHKEEP_ICON_SVG ${PROJECT_SOURCE_DIR}/data/${MESHKEEP_APP_ID}.svg)
set(MESHKEEP_ICON_SIZES 16 24 32 48 64 128 256)
set(MESHKEEP_ICONS "")
foreach(size IN LISTS MESHKEEP_ICON_SIZES)
  set(icon ${MESHKEEP_BUILD_SHARE}/icons/hicolor/${size}x${size}/apps/${MESHKEEP_APP_ID}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MESHKEEP_BUILD_SHARE}/icons/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT_EXECUTABLE} --width ${size} --height ${size} --output ${icon} ${MESHKEEP_ICON_SVG}
    DEPENDS ${MESHKEEP_ICON_SVG}
    VERBATIM)
  list(APPEND MESHKEEP_ICONS ${icon})
endforeach()
configure_file(${MESHKEEP_ICON_SVG}
  ${MESHKEEP_BUILD_SHARE}/icons/hicolor/scalable/apps/${MESHKEEP_APP_ID}.svg COPYONLY)
add_custom_target(meshkeep_data ALL DEPENDS ${MESHKEEP_ICONS} ${MESHKEEP_COMPRESSED})
add_dependencies(meshkeep meshkeep_data)

install(TARGETS meshkeep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS meshkeep-loader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/meshkeep)
install(TARGETS meshkeep-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/meshkeep)
install(DIRECTORY shaders/ DESTINATION ${MESHKEEP_SHARE_DIR}/shaders)
install(FILES config.ini DESTINATION ${MESHKEEP_SHARE_DIR})
# The screenshot the AppStream data shows, by its place in the repository.
install(FILES docs/screenshot.png DESTINATION ${MESHKEEP_SHARE_DIR}/screenshots)
install(FILES ${MESHKEEP_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MESHKEEP_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/meshkeep.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME meshkeep.xml)
install(DIRECTORY ${MESHKEEP_BUILD_SHARE}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# File managers run the thumbnailer by the absolute path this entry names, so the path is
# worked out when installing, from the prefix the tree is installed to (--prefix included).
set(MESHKEEP_THUMBNAILER_ENTRY ${PROJECT_SOURCE_DIR}/data/meshkeep.thumbnailer.in)
install(CODE "
  set(MESHKEEP_DESKTOP_MIME_TYPES \"${MESHKEEP_DESKTOP_MIME_TYPES}\")
  set(libexec_dir \"${CMAKE_INSTALL_LIBEXECDIR}\")
  if(NOT IS_ABSOLUTE \"\${libexec_dir}\")
    set(libexec_dir \"\${CMAKE_INSTALL_PREFIX}/\${libexec_dir}\")
  endif()
  set(MESHKEEP_THUMBNAILER_PATH \"\${libexec_dir}/meshkeep/meshkeep-thumbnailer\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers/meshkeep.thumbnailer\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${MESHKEEP_THUMBNAILER_ENTRY}\" \"\${entry}\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/generated/man/meshkeep.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${PROJECT_BINARY_DIR}/generated/doc/changelog.gz
              licenses.txt README.md CHANGELOG.md
        DESTINATION ${MESHKEEP_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meshkeep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Meshkeep developers")
set(CPACK_PACKAGE_CONTACT "Meshkeep developers <meshkeep@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organizer and viewer for 3D-printing model files")
# CPack puts the summary above this as the synopsis line.
set(CPACK_PACKAGE_DESCRIPTION "Meshkeep keeps a library of STL, OBJ, 3MF and PLY model files in an SQLite
database. It walks a folder tree, records every model file and turns the
folder names on its path into tags. One window lists and filters the files
and tags and shows the clicked model in an OpenGL view.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/meshkeep/meshkeep)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
