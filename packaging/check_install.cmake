# Installs the build into an empty folder and checks the layout a Linux
# desktop expects: the programs in bin/, the manual page, and with the windows
# the desktop entry, the icon at the icon theme's sizes and the AppStream file.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DWITH_UI=0|1 [-DAPPSTREAMCLI=...] -P check_install.cmake
cmake_minimum_required(VERSION 3.25)

set(failures)
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

# Every installed file, for the report and for files nobody asked for.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" LIST_DIRECTORIES false "${PREFIX}/*")
list(SORT installed)

set(expected bin/pallax-cli share/man/man1/pallax-cli.1.gz)
if(WITH_UI)
  list(APPEND expected bin/pallax share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml)
endif()
foreach(f IN LISTS expected)
  if(NOT f IN_LIST installed)
    fail("missing ${f}")
  endif()
endforeach()

# Nothing but the programs, the manual page and the desktop files: no tests,
# benchmarks, libraries or headers.
foreach(f IN LISTS installed)
  if(NOT f IN_LIST expected AND NOT f MATCHES "^share/icons/hicolor/[0-9]+x[0-9]+/apps/${APP_ID}\\.png$")
    fail("unexpected file ${f}")
  endif()
endforeach()

# The installed command line program runs and knows its commands.
execute_process(COMMAND "${PREFIX}/bin/pallax-cli" --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
if(NOT rc EQUAL 0 OR NOT help MATCHES "Commands:")
  fail("installed pallax-cli --help failed (${rc})")
endif()

# The manual page holds a section for every command of the program.
execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/pallax-cli.1.gz" RESULT_VARIABLE rc OUTPUT_VARIABLE page)
if(rc EQUAL 0 AND page MATCHES "^\\.TH PALLAX")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" listed "${help}")
  foreach(cmd IN LISTS listed)
    string(STRIP "${cmd}" cmd)
    string(REPLACE "-" "\\-" cmd_roff "${cmd}")
    string(FIND "${page}" "\n.SS ${cmd_roff}\n" at)
    if(at EQUAL -1)
      fail("the manual page has no section for ${cmd}")
    endif()
  endforeach()
else()
  fail("the manual page does not unpack (${rc})")
endif()

if(WITH_UI)
  # The icon: PNG files of their folder's size, at least the sizes menus and
  # launchers ask for most.
  set(sizes)
  foreach(f IN LISTS installed)
    if(f MATCHES "^share/icons/hicolor/([0-9]+)x([0-9]+)/apps/")
      set(w ${CMAKE_MATCH_1})
      set(h ${CMAKE_MATCH_2})
      file(READ "${PREFIX}/${f}" head LIMIT 24 HEX)
      string(SUBSTRING "${head}" 0 16 magic)
      string(SUBSTRING "${head}" 32 8 png_w)
      string(SUBSTRING "${head}" 40 8 png_h)
      math(EXPR png_w "0x${png_w}")
      math(EXPR png_h "0x${png_h}")
      if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT png_w EQUAL w OR NOT png_h EQUAL h)
        fail("${f} is not a ${w}x${h} PNG (${png_w}x${png_h})")
      endif()
      list(APPEND sizes ${w})
    endif()
  endforeach()
  foreach(s 16 24 32 48 64 128 256)
    if(NOT s IN_LIST sizes)
      fail("no ${s}x${s} icon")
    endif()
  endforeach()

  # The desktop entry starts an installed program and names the installed icon.
  file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" entry)
  foreach(line IN LISTS entry)
    if(line MATCHES "^Exec=([^ ]+)")
      if(NOT EXISTS "${PREFIX}/bin/${CMAKE_MATCH_1}")
        fail("Exec names ${CMAKE_MATCH_1}, which is not installed in bin/")
      endif()
      set(has_exec TRUE)
    elseif(line MATCHES "^Icon=(.*)$" AND NOT CMAKE_MATCH_1 STREQUAL APP_ID)
      fail("Icon is ${CMAKE_MATCH_1}, the icon files are named ${APP_ID}")
    endif()
  endforeach()
  if(NOT has_exec)
    fail("the desktop entry has no Exec line")
  endif()

  # AppStream's own check of the installed tree: the metainfo file, its
  # desktop entry and its icon found together.
  if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net "${PREFIX}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("appstreamcli validate-tree failed:\n${out}${err}")
    endif()
  endif()
endif()

list(JOIN installed "\n  " listing)
message(STATUS "Installed:\n  ${listing}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
