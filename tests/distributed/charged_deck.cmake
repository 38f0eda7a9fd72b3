# Writes a generated liquid (examples/generate.py KIND COUNT) into WORK with
# its pair style replaced by PAIR_STYLE and, when SPECIAL is given, a
# special_bonds line, and when MINIMIZE is given, that minimize line: the
# charged decks of the evaluation tests and the liquids of the launched runs.
execute_process(COMMAND ${PYTHON} ${GENERATE} ${KIND} ${COUNT} ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "generate.py ${KIND} ${COUNT} failed")
endif()
file(GLOB script ${WORK}/in.*)
file(READ ${script} text)
string(REGEX REPLACE "pair_style[^\n]*" "pair_style      ${PAIR_STYLE}" text "${text}")
if(SPECIAL)
  string(REPLACE "read_data" "special_bonds   ${SPECIAL}\nread_data" text "${text}")
endif()
if(MINIMIZE)
  string(REGEX REPLACE "minimize[^\n]*" "${MINIMIZE}" text "${text}")
endif()
file(WRITE ${script} "${text}")
