# Runs a replay driver once and checks its exit status and what it printed.
#   -DREPLAY=path      the replay program
#   -DEMULATOR=a|b     what to run it with ("|"-separated; empty natively)
#   -DPATHS=a|b        its arguments; WORK/ at the start of one stands for
#                      WORKDIR, which holds empty/ (a directory with nothing
#                      in it) and one/ (one input file and a subdirectory)
#   -DSTATUS=n         the exit status it must give
#   -DMESSAGE=regex    what its output (stdout and stderr) must match
#   -DWORKDIR=dir      where empty/ and one/ are made
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" paths "${PATHS}")
list(TRANSFORM paths REPLACE "^WORK/" "${WORKDIR}/")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}/empty" "${WORKDIR}/one/subdirectory")
file(WRITE "${WORKDIR}/one/input" "QUJD")

execute_process(COMMAND ${emulator} "${REPLAY}" ${paths}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; it printed:\n${output}")
endif()
if(NOT output MATCHES "${MESSAGE}")
  message(FATAL_ERROR "its output does not match '${MESSAGE}':\n${output}")
endif()
