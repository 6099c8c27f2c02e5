# Writes the man page kalvo.1 (and kalvo.1.gz) from the built tool's --help
# and --version, with the sections of docs/kalvo.h2m added.
#   cmake -DHELP2MAN=<help2man> -DGZIP=<gzip> -DKALVO=<binary> -DINCLUDE=<kalvo.h2m>
#         -DOUTPUT=<kalvo.1> -P make_man_page.cmake
execute_process(COMMAND "${HELP2MAN}" --no-info --section=1 "--manual=User Commands"
                        "--name=convert game message files to editable script text and back"
                        "--include=${INCLUDE}" "${KALVO}"
                OUTPUT_VARIABLE page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${KALVO}")
endif()
# The usage text names the tool KALVO, as on every system; the command that a
# Linux user types is lower case, and its options stand before the font word.
string(REPLACE "\n.B KALVO\n" "\n.B kalvo\n[\\fIoptions\\fR]\n" page "${page}")
# The banner opens the usage text; the page says what the tool does instead.
string(REGEX REPLACE "\n\\.PP\nKALVO [0-9.]+ \\\\- message script tool\nConverts [^\n]*\n" "\n" page "${page}")
# The list of options is a section of its own.
string(REPLACE "\n.SS \"Options, before 'fonttbl':\"\n"
               "\n.SH OPTIONS\nOptions are words that begin with \\-\\- and stand before \\fIfonttbl\\fR.\n" page "${page}")
string(REPLACE "\n.SH NAME\nKALVO \\- " "\n.SH NAME\nkalvo \\- " page "${page}")
# The points of the usage text are lines, not a paragraph: keep each of them
# on a line of its own.
string(REPLACE ";" "\\;" page "${page}")
string(REPLACE "\n" ";" lines "${page}")
set(page "")
set(section "")
set(previous_is_text FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.S[HS] ")
    set(section "${line}")
  endif()
  set(is_text FALSE)
  if(section STREQUAL ".SH DESCRIPTION" AND line MATCHES "^\\* ")
    set(is_text TRUE)
  endif()
  if(is_text AND previous_is_text)
    string(APPEND page ".br\n")
  endif()
  string(APPEND page "${line}\n")
  set(previous_is_text ${is_text})
endforeach()
string(REGEX REPLACE "\n$" "" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
execute_process(COMMAND "${GZIP}" -9 -n -f -k "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
