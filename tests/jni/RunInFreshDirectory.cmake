# Runs COMMAND (a list) in WORK_DIR, emptied first, and fails when it fails. The folder is removed
# after a success and kept after a failure, for a look at the run's files.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${COMMAND} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "exited with ${result}; its files are in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
