# The hardening a Debian package gets from the distribution's build flags: a stack
# protector, position-independent executables, full RELRO with immediate binding, and in
# optimized builds the fortified (bounds-checked) libc calls. Not combined with the
# sanitizers: their run-time library and the fortified calls get in each other's way.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE needs the optimizer; a packager's own flags that already set it win.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
