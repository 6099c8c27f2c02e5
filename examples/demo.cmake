# Converts the bundled demo message file to script text and back, and checks
# that the message file comes back byte for byte.
#   cmake -DKALVO=<binary> -DEXAMPLES=<this folder> -DWORK=<folder> [-DLAUNCHER=wine] -P demo.cmake
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLES}/font.bin" "${EXAMPLES}/table.tbl" "${EXAMPLES}/demo.msg" DESTINATION "${WORK}")
file(REMOVE "${WORK}/demo.txt" "${WORK}/demo.new")
foreach(input demo.msg demo.txt)
  execute_process(COMMAND ${LAUNCHER} "${KALVO}" font.bin table.tbl ${input}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kalvo failed on ${input} (status ${status})")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/demo.msg" "${WORK}/demo.new"
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "demo.new differs from demo.msg")
endif()
message(STATUS "demo.msg -> demo.txt -> demo.new: identical. The script is ${WORK}/demo.txt")
