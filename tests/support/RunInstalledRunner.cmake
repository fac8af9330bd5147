# Installs the build in BUILD_DIR into a prefix below WORK_DIR and runs the installed runner on
# SCRIPT from a folder outside the build tree, with no library path from the environment.
# RUNNER_NAME is the runner's file name; EMULATOR, when given, runs it (a cross build).
# WINE_PREFIX, when given, runs it under Wine in that prefix with no WINEPATH, so that it finds
# no DLL but those installed beside it and Windows' own.
if(WINE_PREFIX)
  set(EMULATOR --unset=WINEPATH WINEDEBUG=-all WINEPREFIX=${WINE_PREFIX} wine)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed (${result})")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${EMULATOR} ${WORK_DIR}/prefix/bin/${RUNNER_NAME} -C ${WORK_DIR}/run ${SCRIPT}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK_DIR}/run/popSize.txt)
  message(FATAL_ERROR "the installed runner did not run (${result}): ${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
