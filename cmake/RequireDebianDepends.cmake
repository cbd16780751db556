# Run by CPack after it has written a package (CPACK_POST_BUILD_SCRIPTS): a Debian package
# whose control file names no dependency (dpkg-shlibdeps found nothing, or did not run) is
# removed again and the packaging fails, so that no such package is left to install.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb --field ${package} Depends
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT depends MATCHES "libc6")
    file(REMOVE ${package})
    message(FATAL_ERROR "${package} names no dependencies (Depends: '${depends}'), so it was "
                        "removed; tools/install-deps --package installs what finds them")
  endif()
endforeach()
