# Runs RUNNER on SCRIPT in two fresh folders below WORK_DIR, as two processes, and fails unless
# both leave byte-identical result files. EMULATOR, when given, runs RUNNER (a cross build).
file(REMOVE_RECURSE ${WORK_DIR})
set(files popSize.txt log.txt popCodes.txt events.txt dump.substr.txt dump.txt spectra.pop0.txt)
foreach(run first second)
  file(MAKE_DIRECTORY ${WORK_DIR}/${run})
  execute_process(COMMAND ${EMULATOR} ${RUNNER} -C ${WORK_DIR}/${run} ${SCRIPT} RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run failed (${result})")
  endif()
endforeach()
foreach(file IN LISTS files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/first/${file}
                  ${WORK_DIR}/second/${file} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${file} differs between two runs with the same seed")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
