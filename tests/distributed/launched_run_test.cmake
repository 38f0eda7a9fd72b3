# cmake -DMODE=shared|one-process -DMPIEXEC=... -DNP=... -DKELBRIX=... -DEXAMPLE=dir -DSCRIPT=name
#       -DWORK=dir [-DPYTHON=... -DLINES=n -DTOLERANCE=t] -P launched_run_test.cmake
# shared: a run on NP > 1 processes against the plain run: the same status,
# messages on standard error (each once), files and stop message; the first
# LINES logged iterates identical as printed, after convergence on the
# gradient test the final energy within TOLERANCE relative, and the minimized
# data file the plain run's but for the positions.  (The sums of a
# shared run add the same terms in another order; where a decision of the
# engine lies within rounding, such as a near-exact inner solve or a trial at
# the rounding floor, the runs part there.)
# one-process: under the launcher on one process, the run is the plain run's:
# the same console, standard error, status and files, byte for byte (of
# datetime.out, which holds the clock, the function values).
separate_arguments(mpiexec NATIVE_COMMAND "${MPIEXEC}")
set(problems "")

function(prepare dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(GLOB inputs "${EXAMPLE}/*")
  file(COPY ${inputs} DESTINATION "${dir}")
endfunction()

function(files_of dir result)
  file(GLOB names RELATIVE "${dir}" "${dir}/*")
  list(SORT names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "shared")
  prepare("${WORK}/plain")
  prepare("${WORK}/shared")
  execute_process(COMMAND "${KELBRIX}" "${SCRIPT}" WORKING_DIRECTORY "${WORK}/plain"
                  RESULT_VARIABLE plain_status OUTPUT_VARIABLE plain_out ERROR_VARIABLE plain_err)
  execute_process(COMMAND ${mpiexec} -np ${NP} "${KELBRIX}" "${SCRIPT}" WORKING_DIRECTORY "${WORK}/shared"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL plain_status)
    string(APPEND problems "status ${status}, the plain run's ${plain_status}\n")
  endif()
  string(FIND "${plain_out}" "CONVERGENCE" at)
  set(converged FALSE)
  if(plain_status EQUAL 0 AND at GREATER -1)
    set(converged TRUE)
  endif()
  # mpirun adds its own lines on a non-zero status: only the program's count.
  # (A run that stops elsewhere than at the gradient test ends where rounding
  # led it, with a hint of its own.)
  string(REGEX MATCHALL "kelbrix: [^\n]*\n" lines "${err}")
  string(REGEX MATCHALL "kelbrix: [^\n]*\n" plain_lines "${plain_err}")
  if((converged OR NOT plain_status EQUAL 0) AND NOT lines STREQUAL plain_lines)
    string(APPEND problems "standard error differs:\n${lines}against\n${plain_lines}")
  endif()
  files_of("${WORK}/plain" plain_files)
  files_of("${WORK}/shared" files)
  if(NOT files STREQUAL plain_files)
    string(APPEND problems "files: ${files}, the plain run's ${plain_files}\n")
  endif()
  if(plain_status EQUAL 0)
    string(REGEX MATCHALL "(CONVERGENCE|ERROR|STOP)[^\n]*" stops "${out}")
    string(REGEX MATCHALL "(CONVERGENCE|ERROR|STOP)[^\n]*" plain_stops "${plain_out}")
    if(NOT stops STREQUAL plain_stops)
      string(APPEND problems "stop messages differ: ${stops} against ${plain_stops}\n")
    endif()
    # The iterates as logged: the first LINES identical in their printed
    # digits; after convergence on the gradient test, the final energies
    # within TOLERANCE relative.
    file(STRINGS "${WORK}/plain/iterate_TRUST.dat" plain_iterates REGEX "^ +[0-9]+ +[-0-9]")
    file(STRINGS "${WORK}/shared/iterate_TRUST.dat" iterates REGEX "^ +[0-9]+ +[-0-9]")
    if(LINES GREATER 0)
      list(SUBLIST plain_iterates 0 ${LINES} plain_first)
      list(SUBLIST iterates 0 ${LINES} first)
      if(NOT first STREQUAL plain_first)
        string(REPLACE ";" "\n" first "${first}")
        string(REPLACE ";" "\n" plain_first "${plain_first}")
        string(APPEND problems "the first iterates differ:\n${first}\nagainst\n${plain_first}\n")
      endif()
    endif()
    file(STRINGS "${WORK}/plain/datetime.out" plain_value REGEX "function value")
    file(STRINGS "${WORK}/shared/datetime.out" value REGEX "function value")
    list(GET plain_value -1 plain_value)
    list(GET value -1 value)
    string(REGEX REPLACE ".*: *" "" plain_value "${plain_value}")
    string(REGEX REPLACE ".*: *" "" value "${value}")
    execute_process(COMMAND "${PYTHON}" -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); sys.exit(abs(a - b) > float(sys.argv[3]) * max(abs(b), 1e-300))"
                    "${value}" "${plain_value}" "${TOLERANCE}" RESULT_VARIABLE apart)
    if(converged AND NOT apart EQUAL 0)
      string(APPEND problems "final energy ${value}, the plain run's ${plain_value}\n")
    endif()
    # The minimized data file: the plain run's lines, every atom in its place;
    # after convergence the positions within 0.01 (GTOL 1e-3 fixes the
    # molecule's to about 6e-3), else wherever the runs parted.
    file(GLOB minimized RELATIVE "${WORK}/plain" "${WORK}/plain/minimized_*")
    set(apart_by any)
    if(converged)
      set(apart_by 1e-2)
    endif()
    execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/minimized_files_agree.py"
                    "${WORK}/plain/${minimized}" "${WORK}/shared/${minimized}" ${apart_by}
                    RESULT_VARIABLE differ OUTPUT_VARIABLE where)
    if(NOT differ EQUAL 0)
      string(APPEND problems "${minimized}: ${where}")
    endif()
  endif()
elseif(MODE STREQUAL "one-process")
  prepare("${WORK}/plain")
  prepare("${WORK}/launched")
  execute_process(COMMAND "${KELBRIX}" "${SCRIPT}" WORKING_DIRECTORY "${WORK}/plain"
                  RESULT_VARIABLE plain_status OUTPUT_VARIABLE plain_out ERROR_VARIABLE plain_err)
  execute_process(COMMAND ${mpiexec} -np 1 "${KELBRIX}" "${SCRIPT}" WORKING_DIRECTORY "${WORK}/launched"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT plain_status EQUAL 0)
    string(APPEND problems "the plain run ended with status ${plain_status}\n")
  endif()
  if(NOT status STREQUAL plain_status)
    string(APPEND problems "status ${status}, the plain run's ${plain_status}\n")
  endif()
  if(NOT out STREQUAL plain_out)
    string(APPEND problems "the console differs\n")
  endif()
  if(NOT err STREQUAL plain_err)
    string(APPEND problems "standard error differs:\n${err}\n")
  endif()
  files_of("${WORK}/plain" plain_files)
  files_of("${WORK}/launched" files)
  if(NOT files STREQUAL plain_files)
    string(APPEND problems "files: ${files}, the plain run's ${plain_files}\n")
  endif()
  foreach(name IN LISTS plain_files)
    if(name STREQUAL "datetime.out")
      file(STRINGS "${WORK}/plain/${name}" expected REGEX "function value")
      file(STRINGS "${WORK}/launched/${name}" got REGEX "function value")
      if(NOT expected OR NOT got STREQUAL expected)
        string(APPEND problems "the function values of ${name} differ\n")
      endif()
    elseif(EXISTS "${WORK}/launched/${name}")
      file(SHA256 "${WORK}/plain/${name}" expected)
      file(SHA256 "${WORK}/launched/${name}" got)
      if(NOT got STREQUAL expected)
        string(APPEND problems "${name} differs\n")
      endif()
    endif()
  endforeach()
else()
  message(FATAL_ERROR "MODE must be shared or one-process, not '${MODE}'")
endif()
if(problems)
  message(FATAL_ERROR "${problems}--- stdout:\n${out}--- stderr:\n${err}")
endif()
