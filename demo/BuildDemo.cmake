# Build steps of the demo's packs and served folder, run as cmake -P with
# -DMODE=<pack|patch|served> and the paths each mode names below.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "demo build step failed (${rc}): ${ARGN}")
  endif()
endfunction()

# A fresh folder with the files listed as "<source>=<name in the pack>".
function(stage dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(pair ${ARGN})
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} src)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${pair}" ${after} -1 name)
    get_filename_component(parent ${dir}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(COPY_FILE ${src} ${dir}/${name})
  endforeach()
endfunction()

if(MODE STREQUAL "pack")
  # The built-in pack "Data.awb": the data files, the asset tables, the
  # bundles (under "AB/"), the game module, its field-name table and the
  # command comments.
  #   DATA BUNDLES TABLES LOGIC FIELDNAMES COMMENTS STAGE RESPACK OUT
  file(GLOB_RECURSE data RELATIVE ${DATA} ${DATA}/*)
  file(GLOB_RECURSE bundles RELATIVE ${BUNDLES} ${BUNDLES}/*.ab)
  set(files "")
  foreach(f ${data})
    list(APPEND files "${DATA}/${f}=${f}")
  endforeach()
  foreach(f ${bundles})
    list(APPEND files "${BUNDLES}/${f}=AB/${f}")
  endforeach()
  list(APPEND files "${TABLES}/allassets=allassets" "${TABLES}/atlasinfo=atlasinfo"
       "${LOGIC}=Data/Logic.dll" "${FIELDNAMES}=Data/FieldNames.bytes"
       "${COMMENTS}=Data/protoComments.bytes")
  stage(${STAGE} ${files})
  run(${RESPACK} archive ${STAGE} ${OUT})
elseif(MODE STREQUAL "patch")
  # A patch pack replacing the game module.  LOGIC VERSION STAGE RESPACK OUT
  stage(${STAGE} "${LOGIC}=Data/Logic.dll")
  file(WRITE ${STAGE}/resoruce_config "${VERSION}\n")
  run(${RESPACK} archive ${STAGE} ${OUT})
elseif(MODE STREQUAL "served")
  # Version text, file lists and server info of the served folder.
  #   SERVED TEMPLATE MODULE PATCHES PATCH VERSION RESPACK
  run(${RESPACK} version ${VERSION} ${SERVED}/version.txt)
  run(${RESPACK} filelist ${PATCHES} ${SERVED}/filelist.txt)
  run(${RESPACK} filelist-bytes ${PATCHES} ${SERVED}/filelist.bytes)
  file(MD5 ${MODULE} MODULE_MD5)
  string(TOLOWER "${MODULE_MD5}" MODULE_MD5)
  file(SIZE ${PATCH} PATCH_SIZE)
  # The patch's CRC-32 from the file list (path, size, CRC-32, tab separated).
  file(STRINGS ${SERVED}/filelist.txt lines)
  get_filename_component(patch_name ${PATCH} NAME)
  set(PATCH_CRC "")
  foreach(line ${lines})
    string(REPLACE "\t" ";" cells "${line}")
    list(GET cells 0 path)
    if(path STREQUAL patch_name)
      list(GET cells 2 PATCH_CRC)
    endif()
  endforeach()
  if(PATCH_CRC STREQUAL "")
    message(FATAL_ERROR "demo build: ${patch_name} is not in ${SERVED}/filelist.txt")
  endif()
  configure_file(${TEMPLATE} ${SERVED}/ABServerInfo.txt @ONLY)
else()
  message(FATAL_ERROR "BuildDemo.cmake: unknown MODE '${MODE}'")
endif()
