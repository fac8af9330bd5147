# Runs RUNNER with ARGS (a ;-list) on SCRIPT in a fresh WORK_DIR and compares its result files
# with those of the runner before the growth step summed its genotypes in blocks: EARLIER_ARCHIVE
# holds them, and each must still have its digest in EARLIER_DIGESTS. Every file must keep its
# text apart from its numbers, and every number must lie within the relative TOLERANCE of the
# earlier one (PYTHON runs compare_numbers.py beside this script).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run ${WORK_DIR}/earlier)
execute_process(COMMAND ${RUNNER} ${ARGS} -C ${WORK_DIR}/run ${SCRIPT} RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run failed (${result}): ${errors}")
endif()
file(ARCHIVE_EXTRACT INPUT ${EARLIER_ARCHIVE} DESTINATION ${WORK_DIR}/earlier)
file(STRINGS ${EARLIER_DIGESTS} lines)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9a-f]+)  (.+)$" matched "${line}")
  file(SHA256 ${WORK_DIR}/earlier/${CMAKE_MATCH_2} digest)
  if(NOT digest STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${EARLIER_ARCHIVE} does not hold the earlier ${CMAKE_MATCH_2}")
  endif()
endforeach()
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
execute_process(COMMAND ${PYTHON} ${here}/compare_numbers.py ${WORK_DIR}/earlier
                        ${WORK_DIR}/run ${TOLERANCE} --skip run.json
                RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "result files differ from the earlier runner's beyond ${TOLERANCE}:\n"
                      "${report}(see ${WORK_DIR})")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
