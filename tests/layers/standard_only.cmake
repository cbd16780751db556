# The model uses the standard library only: every <...> include of its files must be a
# C++20 standard library header (no POSIX, no terminfo, no other library).
#   cmake -DMODEL_DIR=<console/model> -P standard_only.cmake
cmake_minimum_required(VERSION 3.25)
set(STANDARD
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar
  cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream
  queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
  span sstream stack stdexcept stop_token streambuf string string_view syncstream
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
  utility valarray variant vector version)
file(GLOB files ${MODEL_DIR}/*.h ${MODEL_DIR}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no model files under ${MODEL_DIR}")
endif()
set(bad "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(NOT header IN_LIST STANDARD)
      list(APPEND bad "${file}: <${header}>")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "the model includes headers beyond the standard library:\n  ${text}")
endif()
