# valgrind's memcheck over bbs-intro-capture: no memory error and no leak of
# any kind, on the raw path (300 frames), the PNG path, the lossless video
# and a failed write. Memory that shared libraries' initialisers keep is
# suppressed (library_init.supp).
# The raw screens must also be the ones that the capture writes on its own.
#   cmake -DVALGRIND=... -DCAPTURE=... -DWORK=... -P memcheck.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(memcheck ${VALGRIND} --error-exitcode=99 --leak-check=full --show-leak-kinds=all
             --errors-for-leak-kinds=all --track-origins=yes -q
             --suppressions=${CMAKE_CURRENT_LIST_DIR}/library_init.supp)

# name | the exit status that the capture itself must give | its arguments
set(cases
  "raw_300_frames|0|--frames|300|${WORK}/screens.raw"
  "png_two_frames|0|--frames|2|--first|63|${WORK}/page.png"
  "mkv_three_frames|0|--frames|3|${WORK}/master.mkv"
  "unwritable_output|1|--frames|2|${WORK}/missing/screens.raw")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 wanted)
  list(SUBLIST fields 2 -1 args)
  execute_process(COMMAND ${memcheck} ${CAPTURE} ${args} RESULT_VARIABLE status ERROR_VARIABLE log)
  if(status EQUAL 99)
    message(FATAL_ERROR "memcheck found errors or leaks in ${name}:\n${log}")
  elseif(NOT status EQUAL wanted)
    message(FATAL_ERROR "${name}: the capture exited with ${status}, not ${wanted}:\n${log}")
  endif()
endforeach()

execute_process(COMMAND ${CAPTURE} --frames 300 ${WORK}/native.raw RESULT_VARIABLE status)
file(SIZE ${WORK}/screens.raw size)
if(NOT size EQUAL 19200000)
  message(FATAL_ERROR "screens.raw holds ${size} bytes, not 300 screens of 64000")
endif()
file(SHA256 ${WORK}/screens.raw under_memcheck)
file(SHA256 ${WORK}/native.raw native)
if(NOT status EQUAL 0 OR NOT under_memcheck STREQUAL native)
  message(FATAL_ERROR "the screens written under memcheck differ from those of a plain run")
endif()
file(REMOVE_RECURSE ${WORK})
