# Fuzzes for SECONDS seconds, from the seeds in SEEDS, with a fresh corpus in
# WORK (the committed seeds are only read). A failing input is kept in WORK
# and named in the message.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=60 -P run_fuzz.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "the fuzz target failed (${result}); the input that shows it: ${found}\n"
                      "replay it with: ${FUZZER} <that file>")
endif()
