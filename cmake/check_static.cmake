# Fails the build when the Linux executable needs a shared library at run
# time, so that a release never depends on the build machine's C library.
#   cmake -DFILE_PROGRAM=<file> -DBINARY=<kalvo> -P check_static.cmake
execute_process(COMMAND "${FILE_PROGRAM}" -b "${BINARY}" OUTPUT_VARIABLE kind
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT kind MATCHES "statically linked|static-pie linked")
  message(FATAL_ERROR "${BINARY} is not statically linked: ${kind}")
endif()
