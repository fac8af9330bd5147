# Installs the build in BUILD_DIR into a prefix below WORK_DIR, builds the project of SDK_DIR
# against that prefix alone (every installed header compiled on its own, and a program linked to
# microcosm::microcosm) and runs that program on SCRIPT. SANITIZE_FLAGS are those of a sanitizer
# build, whose library needs them in the program too.
file(REMOVE_RECURSE ${WORK_DIR})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result})")
  endif()
endfunction()

run(install ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
run(configure ${CMAKE_COMMAND} -S ${SDK_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(build ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j2)
file(MAKE_DIRECTORY ${WORK_DIR}/run)
execute_process(COMMAND ${WORK_DIR}/build/run_script ${SCRIPT} WORKING_DIRECTORY ${WORK_DIR}/run
  RESULT_VARIABLE result)
file(READ ${WORK_DIR}/run/popSize.txt sizes)
if(NOT result EQUAL 0 OR sizes STREQUAL "")
  message(FATAL_ERROR "the installed program did not run the script (${result})")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
