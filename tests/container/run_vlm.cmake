# Runs vlm once and checks its exit status and output.
#   -DVLM=path -DARGS=a|b|c -DEXPECT_EXIT=n
#   [-DSTDOUT=regex] [-DSTDERR=regex] [-DNOT_STDOUT=regex] (regexes must not hold '|')
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${VLM} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(report "vlm ${args}\n-- exit ${status}\n-- stdout:\n${out}\n-- stderr:\n${err}")
if(NOT status STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "expected exit ${EXPECT_EXIT}\n${report}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match '${STDOUT}'\n${report}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "stderr does not match '${STDERR}'\n${report}")
endif()
if(DEFINED NOT_STDOUT AND out MATCHES "${NOT_STDOUT}")
  message(FATAL_ERROR "stdout matches '${NOT_STDOUT}'\n${report}")
endif()
