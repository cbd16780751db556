# The fuzz targets and what each one is built from, shared by the libFuzzer build
# (CMakeLists.txt here) and the corpus replay of the test build (replay.cmake).
set(QS_FUZZ_TARGETS key_decoder input_item screen line_input)
set(QS_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# An executable around the target `name`'s LLVMFuzzerTestOneInput; ARGN: more sources.
function(qs_add_fuzz_executable executable name)
  add_executable(${executable} ${QS_FUZZ_DIR}/${name}_fuzz.cpp ${ARGN})
  if(name STREQUAL "line_input")
    target_sources(${executable} PRIVATE ${QS_FUZZ_DIR}/../support/harness.cpp
                                        ${QS_FUZZ_DIR}/../support/records.cpp)
  endif()
  target_include_directories(${executable} PRIVATE ${QS_FUZZ_DIR}/..)
  target_link_libraries(${executable} PRIVATE qs_core)
endfunction()
