#pragma once
// Sorting layers: the project's ordered list of named layers that renderers
// sort by before their order in the layer. The list always holds "Default"
// (id 0); layers before it sort below it, layers after it above.
//
//   engine::SortingLayer::SetLayers({"Back", "Default", "Fore"});
//   int32_t id = engine::SortingLayer::NameToID("Fore");   // ids stay with their names
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SortingLayer {
public:
    int32_t id = 0;
    std::string name;
    // The position relative to "Default" (negative before it).
    int32_t value = 0;

    // The layers in order.
    static const std::vector<SortingLayer>& layers();
    // Replaces the list; "Default" is put first when the list lacks it.
    // Duplicate or empty names are refused (logged) and the list is kept.
    static bool SetLayers(const std::vector<std::string>& names);
    // The id of a layer by name; 0 ("Default") for an unknown name.
    static int32_t NameToID(std::string_view name);
    // The name of a layer by id; empty for an unknown id.
    static std::string IDToName(int32_t id);
    static bool IsValid(int32_t id);
    // The layer's value (position relative to "Default"); 0 for an unknown id.
    static int32_t GetLayerValueFromID(int32_t id);
    // Back to the single layer "Default" (tests).
    static void Reset();
};

}  // namespace engine
