# valgrind's memcheck over the capture tool's own code: no memory error and no
# leak of any kind, on the raw path (300 frames), the PNG and GIF paths, a
# refused video name and a failed write. It runs the build without FFmpeg's
# libraries (intro_capture_files), whose video paths the sanitizer build
# checks instead (capture.video, with LeakSanitizer). Nothing is suppressed.
# The raw screens must also be the ones that the full capture tool writes.
# Where valgrind cannot run an instruction of this processor the check says
# so and is reported as skipped, never as passed.
#   cmake -DVALGRIND=... -DCAPTURE=... -DNATIVE=... -DWORK=... -P memcheck.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(memcheck ${VALGRIND} --error-exitcode=99 --leak-check=full --show-leak-kinds=all
             --errors-for-leak-kinds=all --track-origins=yes -q)

# The build checked must load no library of FFmpeg's, or the check would run
# their code (and the instructions that valgrind cannot run everywhere).
execute_process(COMMAND ldd ${CAPTURE} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd cannot list the libraries of ${CAPTURE}")
endif()
if(libraries MATCHES "(libav[a-z]*|libsw[a-z]*|libhwy)[^ ]*")
  message(FATAL_ERROR "${CAPTURE} loads ${CMAKE_MATCH_0}: the memcheck build must not link FFmpeg's libraries")
endif()

# name | the exit status that the capture itself must give | its arguments
set(cases
  "raw_300_frames|0|--frames|300|${WORK}/screens.raw"
  "png_two_frames|0|--frames|2|--first|63|${WORK}/page.png"
  "gif_four_frames|0|--frames|4|--first|62|${WORK}/turn.gif"
  "video_refused|1|--frames|3|${WORK}/master.mkv"
  "unwritable_output|1|--frames|2|${WORK}/missing/screens.raw")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 wanted)
  list(SUBLIST fields 2 -1 args)
  execute_process(COMMAND ${memcheck} ${CAPTURE} ${args} RESULT_VARIABLE status ERROR_VARIABLE log)
  # valgrind stops a program at an instruction that it cannot run with
  # SIGILL. When the same run without valgrind gives what it should, the
  # instruction is valgrind's limit on this processor, not the program's.
  if(log MATCHES "unhandled instruction bytes[^\n]*|Illegal opcode[^\n]*")
    set(said "${CMAKE_MATCH_0}")
    execute_process(COMMAND ${CAPTURE} ${args} RESULT_VARIABLE native_status ERROR_QUIET)
    if(NOT native_status EQUAL wanted)
      message(FATAL_ERROR "${name}: the capture exited with ${native_status} without valgrind, not ${wanted}:\n${log}")
    endif()
    message(STATUS "memcheck cannot run on this processor: in ${name}, valgrind says: ${said}")
    file(REMOVE_RECURSE ${WORK})
    return()
  endif()
  if(status EQUAL 99)
    message(FATAL_ERROR "memcheck found errors or leaks in ${name}:\n${log}")
  elseif(NOT status EQUAL wanted)
    message(FATAL_ERROR "${name}: the capture exited with ${status}, not ${wanted}:\n${log}")
  endif()
endforeach()

foreach(left ${WORK}/master.mkv ${WORK}/missing)
  if(EXISTS ${left})
    message(FATAL_ERROR "a failed capture left ${left} behind")
  endif()
endforeach()
file(GLOB strays ${WORK}/*.partial-*)
if(strays)
  message(FATAL_ERROR "a failed capture left temporary files behind: ${strays}")
endif()

execute_process(COMMAND ${NATIVE} --frames 300 ${WORK}/native.raw RESULT_VARIABLE status)
file(SIZE ${WORK}/screens.raw size)
if(NOT size EQUAL 19200000)
  message(FATAL_ERROR "screens.raw holds ${size} bytes, not 300 screens of 64000")
endif()
file(SHA256 ${WORK}/screens.raw under_memcheck)
file(SHA256 ${WORK}/native.raw native)
if(NOT status EQUAL 0 OR NOT under_memcheck STREQUAL native)
  message(FATAL_ERROR "the screens written under memcheck differ from those of the full capture tool")
endif()
file(REMOVE_RECURSE ${WORK})
