cmake_minimum_required(VERSION 3.25)
# The core must stay freestanding: its files may include each other and only
# these standard headers. Run with -DROOT=<source dir>.
set(allowed cstdint cstddef array span type_traits utility)
file(GLOB_RECURSE files
  ${ROOT}/common/*.h ${ROOT}/common/*.cpp ${ROOT}/driver/*.h ${ROOT}/driver/*.cpp
  ${ROOT}/relief/*.h ${ROOT}/relief/*.cpp ${ROOT}/text/*.h ${ROOT}/text/*.cpp)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(NOT header IN_LIST allowed)
      file(RELATIVE_PATH rel ${ROOT} ${f})
      list(APPEND bad "${rel}: <${header}>")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "the core includes headers that a freestanding target lacks:\n  ${text}")
endif()
message(STATUS "core includes: only freestanding headers")
