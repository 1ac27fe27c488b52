# Hot-update modules: native shared objects built against DuruRodev and
# packed into the module file form by tools/duru_pack.

# The scrambling tables of flag-2 module files come from this seed; the
# packer and the framework are built with the same value.
set(DURU_SCRAMBLE_SEED "0x6D2B79F5A1C3E5" CACHE STRING "Seed of the module scrambling tables")
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/runtime/ModuleFile.cpp PROPERTIES
                            COMPILE_DEFINITIONS "DURU_SCRAMBLE_SEED=${DURU_SCRAMBLE_SEED}")

# duru_pack_module(<target> FILE <name> FLAG <0|2> OUTPUT_DIR <dir>)
# Packs the built module <target> as <dir>/<name>; adds the file to <target>_files.
function(duru_pack_module target)
  cmake_parse_arguments(P "" "FILE;FLAG;OUTPUT_DIR" "" ${ARGN})
  set(out ${P_OUTPUT_DIR}/${P_FILE})
  add_custom_command(OUTPUT ${out}
    COMMAND duru_pack module ${P_FLAG} $<TARGET_FILE:${target}> ${out}
    DEPENDS ${target} duru_pack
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
# Builds a module from SOURCES (each declares its types with DURU_HOT_MODULE)
# and packs it. Modules bind to the framework already in the process, so
# their template statics must not be process-unique (-fno-gnu-unique): two
# loads of one module stay two copies.
function(duru_hot_module target)
  cmake_parse_arguments(M "" "FILE;FLAG;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT M_FLAG)
    set(M_FLAG 0)
  endif()
  add_library(${target} MODULE ${M_SOURCES})
  target_link_libraries(${target} PRIVATE DuruRodev)
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules/native)
  duru_warnings(${target})
  duru_pack_module(${target} FILE ${M_FILE} FLAG ${M_FLAG} OUTPUT_DIR ${M_OUTPUT_DIR})
endfunction()

# duru_module_metadata(<target> FLAG <0|2> OUTPUT_DIR <dir>)
# Writes the supplementary metadata of the framework's modules for this
# build: <dir>/DuruRodev.dll, mscorlib.dll, System.Core.dll and System.dll.
function(duru_module_metadata target)
  cmake_parse_arguments(D "" "FLAG;OUTPUT_DIR" "" ${ARGN})
  set(outs "")
  foreach(name DuruRodev mscorlib System.Core System)
    set(out ${D_OUTPUT_DIR}/${name}.dll)
    add_custom_command(OUTPUT ${out}
      COMMAND duru_pack metadata ${D_FLAG} ${name} $<TARGET_FILE:DuruRodev> ${out}
      DEPENDS DuruRodev duru_pack VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outs})
endfunction()
