# Build helpers shared by every folder.

set(DURU_LAYERS "" CACHE INTERNAL "")

function(duru_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(DURU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# duru_layer(name DIRS d1 [d2..] INCLUDE_ROOT root DEPS ...)
# Sources are every .cpp below the folders, except those under tests/.
# A layer without sources yet is an interface library, so later folders can
# depend on it before it has content.
function(duru_layer name)
  cmake_parse_arguments(L "" "INCLUDE_ROOT" "DIRS;DEPS" ${ARGN})
  set(srcs "")
  foreach(dir ${L_DIRS})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
      list(FILTER found EXCLUDE REGEX "/tests/")
      list(APPEND srcs ${found})
    endif()
  endforeach()
  set(target duru_${name})
  if(srcs)
    add_library(${target} OBJECT ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/${L_INCLUDE_ROOT})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
    target_compile_definitions(${target} PRIVATE DURU_BUILDING_LIBRARY=1)
    duru_warnings(${target})
    duru_layer_pch(${target})
    set(DURU_LAYERS ${DURU_LAYERS} ${target} CACHE INTERNAL "")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/${L_INCLUDE_ROOT})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
endfunction()

# duru_layer_areas(layer AREAS a1 a2 ...): the areas inside one layer's
# folder, lowest first. An area is a folder or a single file below the
# layer's folder; areas joined by '+' stand on one level and may include each
# other. The layer check reads this list: a file may include headers of its
# own area, of its level, or of an area listed before it; tests/ folders may
# include any area of their layer. Nothing is built from it.
function(duru_layer_areas layer)
  cmake_parse_arguments(A "" "" "AREAS" ${ARGN})
  if(NOT A_AREAS)
    message(FATAL_ERROR "duru_layer_areas(${layer}): no AREAS")
  endif()
endfunction()

function(duru_shared_library name)
  # Linking an object library directly puts its objects into the library and
  # passes its usage requirements on to whoever links DuruRodev.
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${DURU_LAYERS})
  # Everything above the platform sees both include roots.
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name})
endfunction()

# duru_tests(name DIRS ...): one GoogleTest program per subsystem, <name>_tests,
# from every .cpp in a tests/ folder below the given folders (each area folder
# keeps its tests beside it).
function(duru_tests name)
  cmake_parse_arguments(T "" "" "DIRS" ${ARGN})
  set(srcs "")
  foreach(dir ${T_DIRS})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
      list(FILTER found INCLUDE REGEX "/tests/")
      list(APPEND srcs ${found})
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name}_tests ${srcs})
  target_link_libraries(${name}_tests PRIVATE DuruRodev GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name}_tests PRIVATE DURU_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             DURU_BINARY_DIR="${CMAKE_BINARY_DIR}")
  duru_warnings(${name}_tests)
  duru_test_pch(${name}_tests)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${name}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# duru_bench(name DIR dir [EXCLUDE subdir...]): one Google Benchmark program per
# subsystem, bench_<name>; the EXCLUDE subfolders of dir are left to programs of their own.
function(duru_bench name)
  cmake_parse_arguments(B "" "DIR" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${B_DIR}/*.cpp)
  foreach(sub ${B_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${B_DIR}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  # What every program shares (the allocation counter) is built into each.
  file(GLOB shared CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/support/*.cpp)
  list(APPEND srcs ${shared})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE DuruRodev benchmark::benchmark benchmark::benchmark_main)
  duru_warnings(bench_${name})
  duru_bench_pch(bench_${name})
endfunction()

# Every fuzz/<name>.cpp becomes fuzz_<name>, built with libFuzzer; the
# target fuzz_targets builds them all (and only what they need).
function(duru_fuzz_targets dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_custom_target(fuzz_targets)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_link_libraries(fuzz_${name} PRIVATE DuruRodev)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    duru_pch(fuzz_${name} fuzz)
    add_dependencies(fuzz_targets fuzz_${name})
  endforeach()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/HotModule.cmake)

# duru_link_after(<target> <targets...>): <target> is linked only after the
# given targets (data it reads when it runs: packed modules, the demo), while
# its units compile alongside them. add_dependencies would hold back its
# compiling too, and those units would queue behind the library's link.
# Ninja needs nothing more than the file dependency of the link; other
# generators get add_dependencies.
function(duru_link_after target)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    add_dependencies(${target} ${ARGN})
    return()
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_after.stamp)
  add_custom_command(OUTPUT ${stamp} COMMAND ${CMAKE_COMMAND} -E touch ${stamp} DEPENDS ${ARGN} VERBATIM)
  add_custom_target(${target}_after ALL DEPENDS ${stamp})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${stamp})
endfunction()
