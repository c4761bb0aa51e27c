# Script mode: lists the test cases of one GoogleTest program and writes a CTest file that runs
# the program once per test suite (--gtest_filter=Suite.*), or once per test case for the suites
# named in ISOLATED (cases that must not share a process). Called after each link of a test
# program, so that the list follows the sources.
#
# Variables: EXE (the program), FOLDER (its folder under tests/, the prefix of every test name),
# OUT (the CTest file to write), WORKDIR (working directory of the tests), TIMEOUT (seconds),
# ISOLATED (suite names joined by ",").
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}")
endif()

string(REPLACE "," ";" isolated "${ISOLATED}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(seen_isolated "")
# A run whose every case is skipped ends with status 77 (tests/testkit/test_main.cpp); then the
# suite counts as skipped. Its output is not read for that: a suite whose only case fails also
# reports no passed test.
set(props "WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT} SKIP_RETURN_CODE 77")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    # "Suite." or "Prefix/Suite.  # TypeParam = ..."
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST isolated)
      string(APPEND script "add_test([==[${FOLDER}:${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND script "set_tests_properties([==[${FOLDER}:${suite}]==] PROPERTIES ${props})\n")
    else()
      list(APPEND seen_isolated "${suite}")
    endif()
  elseif(line MATCHES "^ " AND suite IN_LIST isolated)
    # "  Case" or "  Case/Param  # GetParam() = ..."
    string(REGEX REPLACE "^ +([^ ]+).*$" "\\1" case "${line}")
    set(name "${FOLDER}:${suite}.${case}")
    string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${case}]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES ${props})\n")
  endif()
endforeach()

foreach(s IN LISTS isolated)
  if(NOT s IN_LIST seen_isolated)
    message(FATAL_ERROR "${EXE}: no test suite ${s} (named as isolated in tests/CMakeLists.txt)")
  endif()
endforeach()

file(WRITE "${OUT}.new" "${script}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
