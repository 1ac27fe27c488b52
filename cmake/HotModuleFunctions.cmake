# duru_hot_module and duru_pack_module, shared by this build and by projects
# outside it (DuruRodevConfig.cmake). They need the targets DuruRodev and
# duru_pack and the variable DURU_MODULE_KEY_FILE (the signing key).

# duru_pack_module(<target> FILE <name> FLAG <0|2> OUTPUT_DIR <dir>)
# Signs the built module <target> and packs it as <dir>/<name>; adds the file
# to <target>_files.
function(duru_pack_module target)
  cmake_parse_arguments(P "" "FILE;FLAG;OUTPUT_DIR" "" ${ARGN})
  set(out ${P_OUTPUT_DIR}/${P_FILE})
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:duru_pack> module ${P_FLAG} --key ${DURU_MODULE_KEY_FILE} $<TARGET_FILE:${target}> ${out}
    DEPENDS ${target} ${DURU_PACK_DEPENDS} ${DURU_MODULE_KEY_FILE}
    COMMENT "Packing ${P_FILE} (flag ${P_FLAG})" VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY DURU_MODULE_FILES ${out})
  if(NOT TARGET ${target}_files)
    add_custom_target(${target}_files ALL)
  endif()
  string(MAKE_C_IDENTIFIER "${out}" stamp)
  add_custom_target(${target}_${stamp} DEPENDS ${out})
  add_dependencies(${target}_files ${target}_${stamp})
endfunction()

# duru_hot_module(<target> FILE <name> [FLAG <0|2>] OUTPUT_DIR <dir> SOURCES ...)
# Builds a module from SOURCES (one of them holds DURU_HOT_MODULE) and packs
# it. Modules bind to the framework already in the process, so their
# template statics must not be process-unique (-fno-gnu-unique): two loads of
# one module stay two copies.
function(duru_hot_module target)
  cmake_parse_arguments(M "" "FILE;FLAG;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT M_FLAG)
    set(M_FLAG 0)
  endif()
  add_library(${target} MODULE ${M_SOURCES})
  target_link_libraries(${target} PRIVATE DuruRodev)
  target_compile_features(${target} PRIVATE cxx_std_20)
  # Only GCC marks such statics unique; clang has no such binding or flag.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules/native)
  if(COMMAND duru_warnings)
    duru_warnings(${target})
  endif()
  duru_pack_module(${target} FILE ${M_FILE} FLAG ${M_FLAG} OUTPUT_DIR ${M_OUTPUT_DIR})
endfunction()
