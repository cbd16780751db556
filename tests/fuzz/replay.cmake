# Replays the saved fuzz corpora as tests of the ordinary build (any compiler): each
# target's entry point linked with a plain main() that runs every file of its corpus
# directory through it. Include this from the tests' CMakeLists.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

foreach(name IN LISTS QS_FUZZ_TARGETS)
  qs_add_fuzz_executable(${name}_replay ${name} ${QS_FUZZ_DIR}/replay_main.cpp)
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${QS_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
