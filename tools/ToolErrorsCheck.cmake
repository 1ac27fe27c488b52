# Runs the tools over inputs they must refuse: each refusal is one line on
# standard error (no stack trace) and the tool ends with 1, also when other
# entries were written.
# cmake -DRESPACK=<duru_respack> -DBUNDLE=<duru_bundle> -DFIELDNAMES=<duru_fieldnames>
#       -DPACK=<duru_pack> -DWORK=<folder> -P ToolErrorsCheck.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs a command; `code` and `err` (standard error) come back.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE e)
  set(code ${rc} PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

# The command ended with `want` and printed `lines` lines on standard error,
# each starting with `prefix`, none of them a stack trace.
function(expect what want lines prefix)
  if(NOT code EQUAL want)
    message(FATAL_ERROR "${what}: ended with ${code}, not ${want}; standard error:\n${err}")
  endif()
  string(REGEX MATCHALL "[^\n]*\n" got "${err}")
  list(LENGTH got n)
  if(NOT n EQUAL lines)
    message(FATAL_ERROR "${what}: ${n} lines on standard error, not ${lines}:\n${err}")
  endif()
  foreach(line IN LISTS got)
    string(FIND "${line}" "${prefix}" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${what}: a line that is not the tool's own:\n${err}")
    endif()
  endforeach()
  string(FIND "${err}" "stackTrace" trace)
  if(NOT trace EQUAL -1)
    message(FATAL_ERROR "${what}: a stack trace:\n${err}")
  endif()
endfunction()

# A good archive extracts with 0.
file(WRITE ${WORK}/src/a/b.txt "bee")
file(WRITE ${WORK}/src/c.txt "sea")
file(WRITE ${WORK}/src/d/e.txt "dee")
run(${RESPACK} archive ${WORK}/src ${WORK}/pack.awb)
expect("archive" 0 0 "")
run(${RESPACK} extract ${WORK}/pack.awb ${WORK}/good)
expect("extract" 0 0 "")
file(READ ${WORK}/good/a/b.txt text)
if(NOT text STREQUAL "bee")
  message(FATAL_ERROR "extract wrote \"${text}\"")
endif()

# Two entries that cannot be written (a file stands where their folder
# would be): one line each, the third entry still written, and 1.
file(WRITE ${WORK}/blocked/a "a file")
file(WRITE ${WORK}/blocked/d "a file")
run(${RESPACK} extract ${WORK}/pack.awb ${WORK}/blocked)
expect("extract into a blocked folder" 1 2 "duru_respack extract: ")
if(NOT EXISTS ${WORK}/blocked/c.txt)
  message(FATAL_ERROR "the entry that could be written was not")
endif()

# A file that is not an archive, and one that is missing.
file(WRITE ${WORK}/not.awb "this is not an archive, only text")
run(${RESPACK} extract ${WORK}/not.awb ${WORK}/out)
expect("extract of a file that is no archive" 1 2 "duru_respack extract: ")
run(${RESPACK} extract ${WORK}/missing.awb ${WORK}/out)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "extract of a missing archive ended with ${code}")
endif()
run(${RESPACK} archive ${WORK}/no-such-folder ${WORK}/x.awb)
expect("archive of a missing folder" 1 1 "duru_respack archive: ")

# The other tools.
run(${BUNDLE} list ${WORK}/not.awb)
expect("bundle list of a file that is no bundle" 1 1 "duru_bundle list: ")
run(${BUNDLE} list ${WORK}/not.awb 12x)
expect("bundle list with a bad offset" 2 2 "")
run(${FIELDNAMES} ${WORK}/names.bytes ${WORK}/not.awb)
expect("field names of a file that is no module" 1 1 "duru_fieldnames: ")
run(${PACK} module 0 --key ${WORK}/missing.pem ${WORK}/not.awb ${WORK}/out.dll)
expect("module without its key" 1 1 "duru_pack: ")
