# Installs the build into a temporary prefix and checks what lands there:
# the program, the menu entry, the icon in every size, the manual page and
# the autostart entry kept out of /etc.
# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/lumivex share/applications/lumivex.desktop share/man/man1/lumivex.1.gz
    share/lumivex/autostart/lumivex.desktop share/doc/lumivex/copyright share/doc/lumivex/changelog.gz)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/lumivex.png)
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(EXISTS ${PREFIX}/etc)
  message(FATAL_ERROR "something was installed under etc/")
endif()

# Each PNG's header gives its width and height (big-endian, bytes 16 to 23).
foreach(size 16 24 32 48 64 128 256)
  file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/lumivex.png header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR w "0x${width}")
  math(EXPR h "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "icon ${size}: ${w} x ${h}, signature ${signature}")
  endif()
endforeach()

file(READ ${PREFIX}/share/applications/lumivex.desktop text)
string(FIND "${text}" "[Desktop Entry]\n" header)
if(NOT header EQUAL 0)
  message(FATAL_ERROR "menu entry does not start with its group header")
endif()
file(STRINGS ${PREFIX}/share/applications/lumivex.desktop menu)
foreach(line "Type=Application" "Name=Lumivex" "Exec=lumivex" "Icon=lumivex" "Terminal=false"
             "Categories=System;Monitor;")
  if(NOT line IN_LIST menu)
    message(FATAL_ERROR "menu entry lacks ${line}")
  endif()
endforeach()
if(NOT text MATCHES "\nComment=[^\n]+" OR NOT text MATCHES "\nComment\\[ja\\]=[^\n]+")
  message(FATAL_ERROR "menu entry needs an English and a Japanese comment")
endif()

file(STRINGS ${PREFIX}/share/lumivex/autostart/lumivex.desktop autostart)
foreach(line "Exec=lumivex" "X-GNOME-Autostart-enabled=true")
  if(NOT line IN_LIST autostart)
    message(FATAL_ERROR "autostart entry lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
