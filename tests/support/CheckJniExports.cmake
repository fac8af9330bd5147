# Fails unless the export table of LIBRARY (read with OBJDUMP -p) names the five native methods of
# dataAdapting.JNIstarter, undecorated, as the JVM looks them up.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()
foreach(method MPI_1Init MPI_1Finalize getTrophicPluginNames getSynthPluginNames
               giveParametersToProcessor)
  if(NOT table MATCHES "\\] Java_dataAdapting_JNIstarter_${method}\n")
    message(FATAL_ERROR "Java_dataAdapting_JNIstarter_${method} is not exported by ${LIBRARY}")
  endif()
endforeach()
