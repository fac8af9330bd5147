# Installs the build in BUILD_DIR into a prefix below WORK_DIR and builds the example
# plug-in of EXAMPLE_DIR against that prefix alone. TOOLCHAIN, when given, is the cross build's:
# its package searches stay in the target's root, so the package folder is named directly.
file(REMOVE_RECURSE ${WORK_DIR})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result})")
  endif()
endfunction()

run(install ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
set(cross)
if(TOOLCHAIN)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dmicrocosm_DIR=${WORK_DIR}/prefix/lib/cmake/microcosm)
endif()
run(configure ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${cross})
run(build ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
