# duru_pack manifest over a small folder: every file listed with its SHA-256
# and size, the output itself left out, the text signed (the marker ends it);
# a folder that does not exist is one line and a non-zero end.
#   -DPACK=<duru_pack> -DKEY=<private key> -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/build/sub)
file(WRITE ${WORK}/build/Client.exe "client")
file(WRITE ${WORK}/build/sub/data.bin "data!")
execute_process(COMMAND ${PACK} manifest --key ${KEY} ${WORK}/build ${WORK}/build/manifest.sig RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "duru_pack manifest failed (${rc})")
endif()
# The signed file is text, then binary signature bytes (which may hold a NUL,
# where a text read stops): the text is read up to its own length, the end
# marker as hex.
file(SHA256 ${WORK}/build/Client.exe client_sha)
file(SHA256 ${WORK}/build/sub/data.bin data_sha)
set(lines "${client_sha}\t6\tClient.exe\n${data_sha}\t5\tsub/data.bin\n")
string(LENGTH "${lines}" length)
file(READ ${WORK}/build/manifest.sig text LIMIT ${length})
if(NOT text STREQUAL lines)
  # (the output itself is not among them)
  message(FATAL_ERROR "the manifest's text is not the two files' lines: \"${text}\"")
endif()
file(SIZE ${WORK}/build/manifest.sig size)
math(EXPR tail "${size} - 8")
file(READ ${WORK}/build/manifest.sig marker OFFSET ${tail} HEX)
if(NOT marker STREQUAL "4475727553696731")
  message(FATAL_ERROR "the manifest does not end with its signature marker (${marker})")
endif()
execute_process(COMMAND ${PACK} manifest --key ${KEY} ${WORK}/none ${WORK}/x.sig RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "^duru_pack: ")
  message(FATAL_ERROR "a missing folder was not refused: ${rc} ${err}")
endif()
