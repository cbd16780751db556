# The hardening a Debian package gets from the distribution's build flags: a stack
# protector, stack clash protection, control-flow protection (where the compiler and the
# target have them), position-independent executables, full RELRO with immediate binding,
# and in optimized builds the fortified (bounds-checked) libc calls. Not combined with the
# sanitizers: their run-time library and the fortified calls get in each other's way.
include(CheckPIESupported)
include(CheckCXXCompilerFlag)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Newer than the rest: only where this compiler knows them for this target (-fcf-protection
# is x86's; other targets refuse it).
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QS_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()

# _FORTIFY_SOURCE needs the optimizer; a packager's own flags that already set it win.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
