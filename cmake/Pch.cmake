# Precompiled headers. Nearly every unit includes the same standard headers
# and the runtime's object and type headers, most include the engine's
# object, math and log headers, and nearly every test includes GoogleTest
# (benchmarks: Google Benchmark). Parsing those once per group of targets
# instead of once per unit is what a precompiled header saves here. The heavy
# third-party headers that few units use (Asio, Beast, nlohmann-json) stay
# out: a precompiled header costs about one parse to make and is paid back
# only by the units that share it, and in the group's header every unit of
# the group would load them.
#
# One header is made per group and reused by the group's targets
# (REUSE_FROM), so a group's flags must stay alike: "lib" is every layer
# above the runtime (position-independent objects built with
# DURU_BUILDING_LIBRARY), "test" the test programs and "bench" the
# benchmarks (executables); the runtime layer has its own. Targets with flags
# of their own (hot modules, tools, the servers' libraries) have none. The
# group's header is made by a stub target of its own (duru_pch_<group>):
# REUSE_FROM waits for the whole target it names, and a real program as the
# owner would hold every other program of the group back until it is linked.
#
# On by default with clang only (the fuzz preset). GCC 12 saves less with
# them (its headers load whole: about 8 % of a library unit with the standard
# headers alone, 20 % with the project's) and, with a precompiled header, it
# reports -Warray-bounds false positives inside <string> for units that build
# cleanly without one; warnings are errors, so such a build fails where the
# plain one passes. The GCC presets thus build without, which also keeps a
# unit that forgets an include failing in CI (with project headers in the
# precompiled header it would still build).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(DURU_PCH "Use precompiled headers" ${_pch_default})

set(DURU_PCH_STD
  <algorithm> <array> <atomic> <bit> <chrono> <cmath> <concepts> <coroutine> <cstddef> <cstdint>
  <cstring> <deque> <exception> <functional> <initializer_list> <iterator> <limits> <map> <memory>
  <mutex> <new> <optional> <ranges> <shared_mutex> <span> <stdexcept> <string> <string_view>
  <tuple> <type_traits> <typeinfo> <unordered_map> <utility> <vector>)

# The runtime's headers that most units include (directly or through others).
set(DURU_PCH_RUNTIME
  runtime/Format.h runtime/RefCounted.h runtime/TypeErrors.h runtime/Object.h runtime/Type.h
  runtime/Collections.h runtime/Routine.h runtime/Registry.h runtime/Builder.h)
# The engine's: objects, math and log.
set(DURU_PCH_ENGINE
  engine/log/LogType.h engine/log/Report.h engine/math/Mathf.h engine/math/Vector.h engine/math/Rect.h
  engine/math/Quaternion.h engine/math/Matrix4x4.h engine/math/Color.h engine/objects/Object.h
  engine/objects/Message.h engine/objects/Component.h engine/objects/Transform.h
  engine/objects/RectTransform.h engine/objects/Event.h engine/objects/PersistentCall.h
  engine/objects/SceneObject.h)

# duru_pch(<target> <group> [headers...]): <target> uses its group's
# precompiled header, made at the group's first use from DURU_PCH_STD and the
# given headers (<h> for system headers, a path below platform/ for the
# project's; one that no longer exists is left out, so moving a header breaks
# no build).
function(duru_pch target group)
  if(NOT DURU_PCH)
    return()
  endif()
  set(owner duru_pch_${group})
  if(NOT TARGET ${owner})
    duru_pch_owner(${target} ${owner} ${ARGN})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# The stub that makes a group's header: an object library compiled like the
# group's first target (a program's units are position-independent for an
# executable, -fPIE, the library's for a shared library, -fPIC), with that
# target's compile definitions and libraries (for their definitions and
# include folders; an object library waits for no library's link).
function(duru_pch_owner first owner)
  set(stub ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
  file(WRITE ${stub} "int ${owner}_stub = 0;\n")
  add_library(${owner} OBJECT ${stub})
  get_target_property(type ${first} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  get_target_property(defs ${first} COMPILE_DEFINITIONS)
  if(defs)
    target_compile_definitions(${owner} PRIVATE ${defs})
  endif()
  get_target_property(libs ${first} LINK_LIBRARIES)
  if(libs)
    target_link_libraries(${owner} PRIVATE ${libs})
  endif()
  target_include_directories(${owner} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  set(headers "")
  foreach(h ${DURU_PCH_STD} ${ARGN})
    if(h MATCHES "^<")
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
    elseif(EXISTS ${CMAKE_SOURCE_DIR}/platform/${h})
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/platform/${h}>")
    else()
      message(STATUS "Precompiled header ${group}: ${h} is gone, left out (cmake/Pch.cmake)")
    endif()
  endforeach()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

function(duru_layer_pch target)
  if(target STREQUAL "duru_rt")
    if(DURU_PCH)
      set(headers ${DURU_PCH_STD})
      foreach(h ${DURU_PCH_RUNTIME})
        list(APPEND headers ${CMAKE_SOURCE_DIR}/platform/${h})
      endforeach()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  else()
    duru_pch(${target} lib ${DURU_PCH_RUNTIME} ${DURU_PCH_ENGINE})
  endif()
endfunction()

# The test programs' group, for programs made outside duru_tests too.
function(duru_test_pch target)
  duru_pch(${target} test <gtest/gtest.h> <condition_variable> <filesystem> <fstream> <thread>
           ${DURU_PCH_RUNTIME} ${DURU_PCH_ENGINE})
endfunction()

function(duru_bench_pch target)
  duru_pch(${target} bench <benchmark/benchmark.h> ${DURU_PCH_RUNTIME})
endfunction()
