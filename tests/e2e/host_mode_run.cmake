# Mode runs of the host: without -S only the version and usage stages run; the run takes
# place (exec=1), signal-out stays 0 and nothing reaches standard output.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(args "kvRmat" "kvRmat;-V;-A" "kvRmat;-P")
  execute_process(COMMAND ${HOST} ${args} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "'${args}': standard output not empty: ${out}")
  endif()
  if(NOT err MATCHES "exec=1 signal=0")
    message(FATAL_ERROR "'${args}': unexpected end line: ${err}")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${args}': exit status ${rc}")
  endif()
endforeach()
execute_process(COMMAND ${HOST} --lib ${WORK}/missing.so kvRmat RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "a missing library gave exit status ${rc}")
endif()
