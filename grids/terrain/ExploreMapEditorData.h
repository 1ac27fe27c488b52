#pragma once
// ExploreMapEditorData: one map's record in the explore-map editor's file,
// a JSON array of {"mapId", "width", "height"} objects.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/Object.h"

namespace BF {

class ExploreMapEditorData : public rt::Instance {
public:
    using Json = nlohmann::ordered_json;

    // Relative to the working folder of the editor tool.
    static constexpr const char* kFile = "Data/Arts/ExploreMapEditorConfig.json";
    // A larger file is refused unread.
    static constexpr uintmax_t kMaxFileBytes = 64u << 20;

    std::string mapId;
    int32_t width = 0;
    int32_t height = 0;

    // {"mapId": ..., "width": ..., "height": ...}, in that order.
    Json ToJson() const;
    // The record from such an object; a missing key or a value of another
    // type (or an integer outside int32) raises std::invalid_argument.
    static rt::Ref<ExploreMapEditorData> ToObject(const Json& json);
    // Copies width and height (not mapId) into data.
    void CloneTo(ExploreMapEditorData& data) const;

    // Reads the file (none counts as empty), updates the first record of
    // data's map id with data's width and height or appends data, and
    // writes the list through a temporary file renamed over the old one.
    // A file that does not hold an array of such records is reported and
    // left as it was; false then, and when the file cannot be read or written.
    static bool OnSaveMap(const ExploreMapEditorData& data) { return OnSaveMap(data, kFile); }
    static bool OnSaveMap(const ExploreMapEditorData& data, const std::string& file);
};

}  // namespace BF
