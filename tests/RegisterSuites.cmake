# Run after a test binary is linked: lists its tests that FILTER selects and
# writes OUT, which registers one ctest test per suite. Each runs the suite's
# selected tests in one process, under a limit that grows with their number.
#
# -DEXE=binary -DFILTER=gtest-filter (beginning with "-") -DLABEL=label
# -DTIMEOUT=seconds-for-one-test -DPER_TEST=seconds-for-each-further-test
# -DLIMIT=largest-limit -DPROCESSORS=ctest-processors -DWORKDIR=folder -DOUT=file
# -DLAUNCHER=the script each suite runs under

execute_process(COMMAND "${EXE}" --gtest_list_tests "--gtest_filter=*${FILTER}"
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE listed RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} could not list its tests (${rc}):\n${listed}")
endif()

# The list is "Suite." lines, each followed by its "  Test" lines; either may
# carry a "  # parameter" comment.
string(REPLACE ";" "\\;" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(text "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  math(EXPR limit "${TIMEOUT} + ${PER_TEST} * (${count_${suite}} - 1)")
  if(limit GREATER LIMIT)
    set(limit ${LIMIT})
  endif()
  string(APPEND text
    "add_test([==[${suite}]==] [==[${LAUNCHER}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*${FILTER}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " LABELS [==[${LABEL}]==] TIMEOUT ${limit} PROCESSORS ${PROCESSORS})\n")
endforeach()
file(WRITE "${OUT}" "${text}")
