# cmake/tests.cmake - the one way a test is registered.
#
# Every test is named HOST.NAME and labelled HOST, so that `ctest -L door`
# runs the door's and `ctest -R "^door\."` picks them by name; a Google Test
# program's cases are HOST.Suite.Case. HOST is what the test is about:
# window, terminal, door, libretro, screensaver, dos, web, windows, capture,
# board, core, shared (what the hosts share), bench, reliability or package.
# Exit status 77 is a skip, and each test has a time limit, 300 s unless it
# gives its own. Each folder of tests is named once, in the top-level
# CMakeLists.txt (intro_test_folder).
#
# A cross build (the arm64 preset: INTRO_CROSS_TESTS, its programs run under
# CMAKE_CROSSCOMPILING_EMULATOR) registers, from the same calls, the tests
# marked CROSS: named cross.HOST.NAME, labelled cross too, every program of
# the target that a command names as $<TARGET_FILE:...> run under the
# emulator. The others are left out, and a Google Test program that is not
# marked is not built.
if(INTRO_CROSS_TESTS AND INTRO_BUILD_TESTS)
  message(FATAL_ERROR "INTRO_CROSS_TESTS builds a cross build's tests, INTRO_BUILD_TESTS the host's: turn one off")
endif()
if(INTRO_CROSS_TESTS AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "INTRO_CROSS_TESTS needs CMAKE_CROSSCOMPILING_EMULATOR (the arm64 preset's toolchain file sets it)")
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(INTRO_CROSS_TESTS)
  set(INTRO_HOST_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/default CACHE PATH
    "The host's build folder, whose programs some cross tests compare the target's with")
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " intro_emulator)
endif()

# intro_test_folder(FOLDER [CROSS]): the tests of FOLDER; in a cross build
# only a folder marked CROSS (one that has tests marked CROSS).
function(intro_test_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CROSS" "" "")
  if(INTRO_CROSS_TESTS AND NOT arg_CROSS)
    return()
  endif()
  add_subdirectory(${folder})
endfunction()

# intro_gtest(TARGET HOST [CROSS] [CROSS_FILTER FILTER]): the cases of the
# Google Test program TARGET, each a test; CROSS: in a cross build too, those
# that the gtest filter CROSS_FILTER leaves.
function(intro_gtest target host)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CROSS" "CROSS_FILTER" "")
  if(NOT INTRO_CROSS_TESTS)
    gtest_discover_tests(${target} TEST_PREFIX "${host}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${host} TIMEOUT 300)
  elseif(arg_CROSS)
    set(filter)
    if(arg_CROSS_FILTER)
      set(filter TEST_FILTER ${arg_CROSS_FILTER})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "cross.${host}." ${filter} DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS "cross;${host}" TIMEOUT 300)
  else()
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# intro_test(HOST NAME COMMAND word... [LABELS label...] [TIMEOUT seconds]
#            [FIXTURES_SETUP name...] [FIXTURES_REQUIRED name...]
#            [ENVIRONMENT NAME=value...] [PASS_REGULAR_EXPRESSION regex]
#            [FAIL_REGULAR_EXPRESSION regex] [SKIP_REGULAR_EXPRESSION regex]
#            [CROSS | CROSS_ONLY] [CROSS_ARGS word...])
# The test HOST.NAME, running COMMAND, labelled HOST and LABELS. CROSS: in a
# cross build too, with CROSS_ARGS after the command; CROSS_ONLY: there alone
# (a comparison with the host's build).
function(intro_test host name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CROSS;CROSS_ONLY"
    "TIMEOUT;PASS_REGULAR_EXPRESSION;FAIL_REGULAR_EXPRESSION;SKIP_REGULAR_EXPRESSION"
    "COMMAND;LABELS;FIXTURES_SETUP;FIXTURES_REQUIRED;ENVIRONMENT;CROSS_ARGS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_COMMAND)
    message(FATAL_ERROR "intro_test(${host} ${name}): a COMMAND, and no '${arg_UNPARSED_ARGUMENTS}'")
  endif()
  set(command ${arg_COMMAND})
  set(labels ${host} ${arg_LABELS})
  if(NOT INTRO_CROSS_TESTS)
    if(arg_CROSS_ONLY)
      return()
    endif()
    set(name ${host}.${name})
  elseif(arg_CROSS OR arg_CROSS_ONLY)
    set(name cross.${host}.${name})
    list(PREPEND labels cross)
    set(command)
    foreach(word IN LISTS arg_COMMAND)
      if(word MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
        # A command that runs the program under the emulator, written once.
        set(program ${CMAKE_MATCH_1})
        set(word ${CMAKE_BINARY_DIR}/emulated/${program})
        get_property(written GLOBAL PROPERTY intro_emulated)
        if(NOT program IN_LIST written)
          set_property(GLOBAL APPEND PROPERTY intro_emulated ${program})
          file(GENERATE OUTPUT ${word}
            CONTENT "#!/bin/sh\nexec ${intro_emulator} '$<TARGET_FILE:${program}>' \"$@\"\n"
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
      endif()
      list(APPEND command ${word})
    endforeach()
    list(APPEND command ${arg_CROSS_ARGS})
  else()
    return()
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" SKIP_RETURN_CODE 77 TIMEOUT ${arg_TIMEOUT})
  foreach(property IN ITEMS FIXTURES_SETUP FIXTURES_REQUIRED ENVIRONMENT PASS_REGULAR_EXPRESSION
                            FAIL_REGULAR_EXPRESSION SKIP_REGULAR_EXPRESSION)
    if(DEFINED arg_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${arg_${property}}")
    endif()
  endforeach()
endfunction()
