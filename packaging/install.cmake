# Install rules and the Debian package (cpack -G DEB from the build folder).
# The icons are drawn at build time by the program's own icon code.
include(GNUInstallDirs)

set(LUMIVEX_ICON_SIZES 16 24 32 48 64 128 256)

add_executable(lumivex_render_icons tools/render_icons.cpp)
target_link_libraries(lumivex_render_icons PRIVATE lumivex_widgets)

set(icon_root ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
set(icon_files)
foreach(size IN LISTS LUMIVEX_ICON_SIZES)
  list(APPEND icon_files ${icon_root}/${size}x${size}/apps/lumivex.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:lumivex_render_icons> ${icon_root} ${LUMIVEX_ICON_SIZES}
  DEPENDS lumivex_render_icons
  COMMENT "Drawing the icon theme images")

# Debian wants manual pages compressed.
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/lumivex.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lumivex.1 > ${man_page}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lumivex.1
  VERBATIM)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(lumivex_desktop_files ALL DEPENDS ${icon_files} ${man_page} ${changelog})

install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/lumivex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${icon_root} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Offered, not enabled: the user copies or links it into ~/.config/autostart.
install(FILES packaging/lumivex-autostart.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lumivex/autostart RENAME lumivex.desktop)

set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumivex")
set(CPACK_PACKAGE_CONTACT "Lumivex developers <dev@lumivex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "battery, processor and memory gadget with power profile switching")
set(CPACK_PACKAGE_DESCRIPTION "Lumivex keeps a small borderless panel on the desktop with gauges for the\n\
battery charge, capacity and rate, the processor load and the memory in use.\n\
It switches power-profiles-daemon profiles by hand or by rules, measures\n\
battery consumption over time and puts the machine to sleep, hibernates,\n\
shuts down or restarts it through systemd-logind. Its texts are Japanese,\n\
or English for users of any other language.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "power-profiles-daemon, systemd, fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
