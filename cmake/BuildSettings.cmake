# Build settings of the built-in server and the program's constants.
# Packagers build against another server by setting these cache variables;
# the defaults point at the demo server on loopback.
set(PALLAX_SERVER_HOST "127.0.0.1" CACHE STRING "Built-in FTP server host")
set(PALLAX_SERVER_PORT "7891" CACHE STRING "Built-in FTP server port")
set(PALLAX_SERVER_USER "pallax" CACHE STRING "Built-in FTP server user")
set(PALLAX_SERVER_PASSWORD "demo-pallax" CACHE STRING "Built-in FTP server password")
set(PALLAX_SERVER_DIR "/Pallax4/ModularServer" CACHE STRING "Working directory on the built-in server")
set(PALLAX_CHAT_PORT "8642" CACHE STRING "Port of the built-in server's chat page (on PALLAX_SERVER_HOST)")
set(PALLAX_CHAT_PAGE "/Chat.htm" CACHE STRING "Path of the built-in server's chat page")
set(PALLAX_REMOTE_SUPPORT_DOWNLOAD "https://www.teamviewer.com/en/download/" CACHE STRING
    "Download page of the remote-support tool the support window links to (http or https)")
if(NOT PALLAX_REMOTE_SUPPORT_DOWNLOAD MATCHES "^https?://[^\" \\]+$")
  message(FATAL_ERROR "PALLAX_REMOTE_SUPPORT_DOWNLOAD must be an http or https address")
endif()

# Server profile cipher (default.zcf): a 16-bit key, multiplier and addend.
# The profile writer and reader of one build use the same values.
set(PALLAX_PROFILE_KEY "19501" CACHE STRING "Server profile cipher key (0..65535)")
set(PALLAX_PROFILE_MULT "28491" CACHE STRING "Server profile cipher multiplier (0..65535)")
set(PALLAX_PROFILE_ADD "14997" CACHE STRING "Server profile cipher addend (0..65535)")
# Admin gate: the first line of admin_PX2.txt must equal the marker word (nine
# letters, upper and lower case mixed); the built-in server's admin password.
set(PALLAX_ADMIN_MARKER_WORD "TeaKettLe" CACHE STRING "First line of the admin marker file")
set(PALLAX_ADMIN_PASSWORD "demo-admin" CACHE STRING "Admin password of the built-in server")
# Preset of the admin password field on the profile creation page (eight letters
# and digits); a profile is refused while the field still holds it.
set(PALLAX_PROFILE_PASSWORD_PLACEHOLDER "Xq7Rm2Kp" CACHE STRING "Placeholder of the profile admin password field")

# Downloaded Windows programs: the updater (Updater.exe) and the miner installer
# of the mining donation are started only when their SHA-256 equals the digest
# fixed here (64 hexadecimal digits). Empty switches the feature off in this build.
set(PALLAX_UPDATER_SHA256 "" CACHE STRING "SHA-256 of the only Updater.exe this build starts (empty: no program update)")
set(PALLAX_MINER_SHA256 "" CACHE STRING "SHA-256 of the only miner installer this build starts (empty: no mining donation)")

foreach(_v PALLAX_PROFILE_KEY PALLAX_PROFILE_MULT PALLAX_PROFILE_ADD PALLAX_SERVER_PORT PALLAX_CHAT_PORT)
  if(NOT "${${_v}}" MATCHES "^[0-9]+$" OR ${_v} GREATER 65535)
    message(FATAL_ERROR "${_v} must be a decimal number from 0 to 65535, not '${${_v}}'")
  endif()
endforeach()
if(NOT PALLAX_ADMIN_MARKER_WORD MATCHES "^[A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z]$"
   OR NOT PALLAX_ADMIN_MARKER_WORD MATCHES "[A-Z]" OR NOT PALLAX_ADMIN_MARKER_WORD MATCHES "[a-z]")
  message(FATAL_ERROR "PALLAX_ADMIN_MARKER_WORD must be nine letters with upper and lower case mixed")
endif()
if(NOT PALLAX_PROFILE_PASSWORD_PLACEHOLDER MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
  message(FATAL_ERROR "PALLAX_PROFILE_PASSWORD_PLACEHOLDER must be eight letters and digits")
endif()
foreach(_v PALLAX_UPDATER_SHA256 PALLAX_MINER_SHA256)
  string(TOLOWER "${${_v}}" ${_v}_LOWER)
  if(NOT "${${_v}_LOWER}" STREQUAL "" AND NOT "${${_v}_LOWER}" MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${_v} must be empty or 64 hexadecimal digits, not '${${_v}}'")
  endif()
  string(LENGTH "${${_v}_LOWER}" _len)
  if(NOT _len EQUAL 0 AND NOT _len EQUAL 64)
    message(FATAL_ERROR "${_v} must be empty or 64 hexadecimal digits, not '${${_v}}'")
  endif()
endforeach()
# The admin password goes into a C++ string literal.
string(REPLACE "\\" "\\\\" PALLAX_ADMIN_PASSWORD_ESCAPED "${PALLAX_ADMIN_PASSWORD}")
string(REPLACE "\"" "\\\"" PALLAX_ADMIN_PASSWORD_ESCAPED "${PALLAX_ADMIN_PASSWORD_ESCAPED}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/pallax/build_settings.h @ONLY)
add_library(pallax_build_settings INTERFACE)
target_include_directories(pallax_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
