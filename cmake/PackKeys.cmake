# The keys of the pack tables' cipher (32 rounds) and of the 16-round form,
# 16 letters or digits each. The framework and the tools that write packs are
# built from these settings, so both always hold the same keys.
set(DURU_TEA_KEY "Kv7pR2qHLm9xZ4wD" CACHE STRING "Key of the pack table cipher (16 letters or digits)")
set(DURU_TEA16_KEY "hT3uB8nWQe5yJ1cS" CACHE STRING "Key of the 16-round cipher (16 letters or digits)")
foreach(k DURU_TEA_KEY DURU_TEA16_KEY)
  if(NOT "${${k}}" MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "${k} must be 16 letters or digits")
  endif()
  string(LENGTH "${${k}}" len)
  if(NOT len EQUAL 16)
    message(FATAL_ERROR "${k} must be 16 letters or digits")
  endif()
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/packs/Tea.cpp PROPERTIES
                            COMPILE_DEFINITIONS "DURU_TEA_KEY=\"${DURU_TEA_KEY}\";DURU_TEA16_KEY=\"${DURU_TEA16_KEY}\"")
