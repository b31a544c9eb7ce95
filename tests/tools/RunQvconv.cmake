# Runs qvconv once and checks the bytes it wrote and its exit status.
#   -DQVCONV=path      the program
#   -DEMULATOR=a|b     what to run it with ("|"-separated; empty natively)
#   -DARGS=a|b         its arguments before INPUT and OUTPUT
#   -DINPUT=hex        the input bytes ("82 A0 41"; no 00 bytes)
#   -DOUTPUT=hex       the bytes it must write
#   -DSTATUS=n         the exit status it must give
#   -DMODE=m           file: INPUT and OUTPUT as file arguments;
#                      stdin: through stdin and stdout; list: the listing;
#                      inplace: the input file is the output file too;
#                      unreadable: the input is a directory and the output
#                      file holds OUTPUT before the run, and must still;
#                      text: stdout must match the regular expression EXPECT
#   -DWORKDIR=dir      where the input and output files go
# A non-zero status must come with a message on stderr, a zero one without.
# A run with files leaves no other file in WORKDIR.
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(in "${WORKDIR}/in.bin")
set(out "${WORKDIR}/out.bin")

# Writes the bytes given as hex to `path`.
function(write_hex path hex)
  separate_arguments(bytes UNIX_COMMAND "${hex}")
  set(codes "")
  foreach(h IN LISTS bytes)
    math(EXPR code "0x${h}")
    list(APPEND codes ${code})
  endforeach()
  set(data "")
  if(codes)
    string(ASCII ${codes} data)
  endif()
  file(WRITE "${path}" "${data}")
endfunction()

if(MODE STREQUAL "unreadable")
  set(in "${WORKDIR}/in.dir")
  file(MAKE_DIRECTORY "${in}")
  write_hex("${out}" "${OUTPUT}")
else()
  write_hex("${in}" "${INPUT}")
endif()

if(MODE MATCHES "^(file|unreadable)$")
  execute_process(COMMAND ${emulator} "${QVCONV}" ${args} "${in}" "${out}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
elseif(MODE STREQUAL "inplace")
  set(out "${in}")
  execute_process(COMMAND ${emulator} "${QVCONV}" ${args} "${in}" "${in}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
elseif(MODE STREQUAL "stdin")
  execute_process(COMMAND ${emulator} "${QVCONV}" ${args}
    INPUT_FILE "${in}" OUTPUT_FILE "${out}" RESULT_VARIABLE status ERROR_VARIABLE errors)
else()
  execute_process(COMMAND ${emulator} "${QVCONV}" ${args}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
endif()

file(GLOB left RELATIVE "${WORKDIR}" "${WORKDIR}/*")
list(REMOVE_ITEM left in.bin out.bin in.dir)
if(left)
  message(FATAL_ERROR "files left behind: ${left}")
endif()

if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; stderr: ${errors}")
endif()
if(STATUS STREQUAL "0" AND NOT errors STREQUAL "")
  message(FATAL_ERROR "unexpected stderr: ${errors}")
endif()
if(NOT STATUS STREQUAL "0" AND errors STREQUAL "")
  message(FATAL_ERROR "exit status ${status} without a message on stderr")
endif()

if(MODE STREQUAL "text")
  if(NOT listing MATCHES "${EXPECT}")
    message(FATAL_ERROR "stdout '${listing}' does not match '${EXPECT}'")
  endif()
  return()
endif()

if(MODE STREQUAL "list")
  # One line per supported code page: the 103 table code pages and the ten
  # the engine handles itself.
  string(REGEX MATCHALL "[^\n]+\n" lines "${listing}")
  list(LENGTH lines count)
  if(NOT count EQUAL 113 OR NOT listing MATCHES "\n *65001  UTF-8\r?\n" OR NOT listing MATCHES "\n *932  ")
    message(FATAL_ERROR "unexpected listing (${count} lines):\n${listing}")
  endif()
  return()
endif()

set(written "")
if(EXISTS "${out}")
  file(READ "${out}" written HEX)
endif()
string(REPLACE " " "" expected "${OUTPUT}")
string(TOLOWER "${expected}" expected)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "wrote '${written}', expected '${expected}'")
endif()
