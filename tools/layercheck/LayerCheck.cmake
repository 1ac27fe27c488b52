# The layer check: every include in a layer folder points to the same layer
# or one it depends on (the duru_layer list of CMakeLists.txt is the truth).
# It runs as a test over the source tree, and over a small planted tree whose
# wrong-way includes it must find (between layers, and between the areas of
# one layer).
add_executable(duru_layer_check ${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cpp)
duru_warnings(duru_layer_check)
add_test(NAME LayerCheck.SourceTree COMMAND duru_layer_check ${CMAKE_SOURCE_DIR})
set_tests_properties(LayerCheck.SourceTree PROPERTIES LABELS build)

set(_fixture ${CMAKE_CURRENT_LIST_DIR}/fixture)
set(_planted
  "Count|layer check: 6 wrong-way includes"
  "UpwardToSubsystem|core/C.h:3: includes \"ui/U.h\" of layer 'ui', which layer 'base' does not depend on"
  "SiblingNotDepended|anim/A.h:2: includes \"grids/G.h\" of layer 'grids', which layer 'anim' does not depend on"
  "PlatformToFramework|platform/engine/E.h:4: includes \"core/C.h\" from outside platform/"
  "AreaUpward|platform/engine/low/L.h:3: includes \"engine/high/Hi.h\" of area 'high', which stands above area 'low' in layer 'engine'"
  "OutsideEveryArea|platform/engine/E.h: belongs to no area of layer 'engine'"
  "RuntimeToEngine|platform/runtime/R.cpp:2: includes \"engine/E.h\" of layer 'engine', which layer 'rt' does not depend on")
foreach(entry ${_planted})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  string(REGEX REPLACE "([.+*?()\\[\\]^$])" "\\\\\\1" pattern "${expected}")
  add_test(NAME LayerCheck.Planted.${name} COMMAND duru_layer_check ${_fixture})
  set_tests_properties(LayerCheck.Planted.${name} PROPERTIES LABELS build PASS_REGULAR_EXPRESSION "${pattern}")
endforeach()
