# Build settings of the built-in server and the program's constants.
# Packagers build against another server by setting these cache variables;
# the defaults point at the demo server on loopback.
set(PALLAX_SERVER_HOST "127.0.0.1" CACHE STRING "Built-in FTP server host")
set(PALLAX_SERVER_PORT "7891" CACHE STRING "Built-in FTP server port")
set(PALLAX_SERVER_USER "pallax" CACHE STRING "Built-in FTP server user")
set(PALLAX_SERVER_PASSWORD "demo-pallax" CACHE STRING "Built-in FTP server password")
set(PALLAX_SERVER_DIR "/Pallax4/ModularServer" CACHE STRING "Working directory on the built-in server")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/pallax/build_settings.h @ONLY)
add_library(pallax_build_settings INTERFACE)
target_include_directories(pallax_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
