# Hot-update modules: native shared objects built against DuruRodev, signed
# and packed into the module file form by tools/duru_pack.

# The scrambling tables of flag-2 module files come from this seed; the
# packer and the framework are built with the same value.
set(DURU_SCRAMBLE_SEED "0x6D2B79F5A1C3E5" CACHE STRING "Seed of the module scrambling tables")
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/runtime/ModuleFile.cpp PROPERTIES
                            COMPILE_DEFINITIONS "DURU_SCRAMBLE_SEED=${DURU_SCRAMBLE_SEED}")

# Modules are signed with this Ed25519 private key (a PEM file); the framework
# accepts only modules signed with it. Empty: a key made for this build folder
# at configure time (tests and the demo use it).
set(DURU_MODULE_SIGNING_KEY "" CACHE FILEPATH "Ed25519 private key (PEM) that signs hot modules")
find_program(DURU_OPENSSL_PROGRAM openssl)
if(NOT DURU_OPENSSL_PROGRAM)
  message(FATAL_ERROR "The openssl program is needed to set up the module signing key (scripts/setup.sh installs it)")
endif()
if(DURU_MODULE_SIGNING_KEY)
  set(DURU_MODULE_KEY_FILE ${DURU_MODULE_SIGNING_KEY})
else()
  set(DURU_MODULE_KEY_FILE ${CMAKE_BINARY_DIR}/module-signing/private.pem)
  if(NOT EXISTS ${DURU_MODULE_KEY_FILE})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/module-signing)
    execute_process(COMMAND ${DURU_OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out ${DURU_MODULE_KEY_FILE}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "Making the module signing key failed: ${err}")
    endif()
    file(CHMOD ${DURU_MODULE_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endif()
if(NOT EXISTS ${DURU_MODULE_KEY_FILE})
  message(FATAL_ERROR "DURU_MODULE_SIGNING_KEY: no such file ${DURU_MODULE_KEY_FILE}")
endif()
# The public key, compiled into the framework: the last 32 bytes of its DER form.
execute_process(COMMAND ${DURU_OPENSSL_PROGRAM} pkey -in ${DURU_MODULE_KEY_FILE} -pubout -outform DER
                        -out ${CMAKE_BINARY_DIR}/module-signing/public.der
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Reading the module signing key ${DURU_MODULE_KEY_FILE} failed: ${err}")
endif()
file(READ ${CMAKE_BINARY_DIR}/module-signing/public.der der HEX)
string(LENGTH "${der}" derLength)
if(NOT derLength EQUAL 88)
  message(FATAL_ERROR "${DURU_MODULE_KEY_FILE} is not an Ed25519 key")
endif()
string(SUBSTRING "${der}" 24 64 DURU_MODULE_PUBLIC_KEY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DURU_MODULE_KEY_FILE})
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/runtime/ModuleSignature.cpp PROPERTIES
                            COMPILE_DEFINITIONS "DURU_MODULE_PUBLIC_KEY=\"${DURU_MODULE_PUBLIC_KEY}\"")

set(DURU_PACK_DEPENDS duru_pack)
include(${CMAKE_CURRENT_LIST_DIR}/HotModuleFunctions.cmake)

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
