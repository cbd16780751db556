# The fuzz targets and what each one is built from, shared by the libFuzzer build
# (CMakeLists.txt here) and the corpus replay of the test build (replay.cmake).
set(QS_FUZZ_TARGETS input_decoder input_item screen line_input)
set(QS_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# The targets use the tests' support library (the line input's runs a test console).
if(NOT TARGET qs_test_support)
  add_subdirectory(${QS_FUZZ_DIR}/../support ${CMAKE_BINARY_DIR}/tests/support)
endif()

# An executable around the target `name`'s LLVMFuzzerTestOneInput; ARGN: more sources.
function(qs_add_fuzz_executable executable name)
  add_executable(${executable} ${QS_FUZZ_DIR}/${name}_fuzz.cpp ${ARGN})
  target_link_libraries(${executable} PRIVATE qs_test_support)
endfunction()
