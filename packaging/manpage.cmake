# Writes the manual page of pallax-cli from the program's own help texts:
# "pallax-cli --help" gives the synopsis, the overview and the command list;
# every command named in its "Commands:" section contributes its own
# "pallax-cli COMMAND --help". A command added to the program appears here by
# itself.
#   cmake -DCLI=path/to/pallax-cli -DVERSION=x.y.z -DOUT=pallax-cli.1 [-DGZ=pallax-cli.1.gz] -P manpage.cmake
cmake_minimum_required(VERSION 3.25)

foreach(_v CLI VERSION OUT)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "manpage.cmake: ${_v} is not set")
  endif()
endforeach()

function(run_help out_var)
  execute_process(COMMAND ${CLI} ${ARGN} --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    list(JOIN ARGN " " _cmd)
    message(FATAL_ERROR "pallax-cli ${_cmd} --help failed (${rc}): ${err}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Text for a no-fill block: backslashes and hyphens escaped, lines that would
# read as requests protected.
function(roff_text out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # (A "^" in a replacing pattern would match again after every replacement.)
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

run_help(usage)

# Synopsis: the first line without its "usage: " lead.
string(FIND "${usage}" "\n" _first_end)
string(SUBSTRING "${usage}" 0 ${_first_end} synopsis)
math(EXPR _first_end "${_first_end} + 1")
string(SUBSTRING "${usage}" ${_first_end} -1 overview)
string(REGEX REPLACE "^\n+" "" overview "${overview}")
if(synopsis MATCHES "^[Uu]sage: *(.*)$")
  set(synopsis "${CMAKE_MATCH_1}")
endif()

# Commands: the first word of every line indented by two blanks under
# "Commands:", up to the next line that is not indented.
set(commands)
set(in_commands FALSE)
set(rest "${usage}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" nl)
  if(nl EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${nl} line)
    math(EXPR nl "${nl} + 1")
    string(SUBSTRING "${rest}" ${nl} -1 rest)
  endif()
  if(line MATCHES "^[Cc]ommands:")
    set(in_commands TRUE)
  elseif(in_commands AND NOT line MATCHES "^ ")
    set(in_commands FALSE)
  elseif(in_commands AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
    list(APPEND commands "${CMAKE_MATCH_1}")
  endif()
endwhile()
list(REMOVE_DUPLICATES commands)
if(NOT commands)
  message(FATAL_ERROR "manpage.cmake: no command found under \"Commands:\" in pallax-cli --help")
endif()

roff_text(synopsis_roff "${synopsis}")
roff_text(overview_roff "${overview}")
set(page ".TH PALLAX\\-CLI 1 \"\" \"Pallax ${VERSION}\" \"User Commands\"
.SH NAME
pallax\\-cli \\- the operations of the Pallax mod manager without windows
.SH SYNOPSIS
.B ${synopsis_roff}
.SH DESCRIPTION
.nf
${overview_roff}
.fi
.SH COMMANDS
")
foreach(cmd IN LISTS commands)
  run_help(help ${cmd})
  roff_text(help_roff "${help}")
  # A hyphen in a heading is written as roff's minus sign ("start\-game").
  string(REPLACE "-" "\\-" cmd_roff "${cmd}")
  string(APPEND page ".SS ${cmd_roff}\n.nf\n${help_roff}\n.fi\n")
endforeach()

file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
if(DEFINED GZ)
  file(ARCHIVE_CREATE OUTPUT "${GZ}" PATHS "${OUT}" FORMAT raw COMPRESSION GZip)
endif()
