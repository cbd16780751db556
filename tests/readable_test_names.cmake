# Fails when a test's name is not a plain, stable name of its case, or so long that ctest's
# result lines pass 120 characters: ctest pads every result line to the longest name and
# adds about 45 characters around it ("123/456 Test #123: " before, the dots, the status
# and the time after), so 73 gives 118, with room for one more digit of either. A
# parameterised test needs a name function for its cases: without one its name ends in an
# index (/0), or GoogleTest's listing adds the parameter's bytes to it.
# Run as a test:
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P readable_test_names.cmake
cmake_minimum_required(VERSION 3.25)
set(LONGEST 73)
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD_DIR}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status})")
endif()
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(faults "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  string(LENGTH "${name}" length)
  if(name MATCHES "[ #]")
    list(APPEND faults "${name}: not one word (a parameter's value in it?)")
  elseif(name MATCHES "/[0-9]+$")
    list(APPEND faults "${name}: a case known only by its index (no name function)")
  elseif(length GREATER LONGEST)
    list(APPEND faults "${name}: ${length} characters, more than ${LONGEST}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no test")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "test names that are not short names of their case:\n  ${text}")
endif()
message(STATUS "${count} test names, each a short name of its case")
