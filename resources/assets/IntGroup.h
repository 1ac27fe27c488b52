#pragma once
// Asset groups: a short name relative to a group folder ("Bale" for general
// assets, "ShaderExport" for shaders) -> the full asset path. Groups and
// members are keyed by the string hash of their names alone, so two member
// names with one hash in one group are a duplicate.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace BF {

class IntGroup {
public:
    struct Group {
        int32_t name = 0;                                  // hash of the group name
        std::unordered_map<int32_t, std::string> nameToKey;  // hash of the member name -> asset path
    };

    static constexpr const char* Bale = "Bale";
    static constexpr const char* Shader = "ShaderExport";
    // Tried in this order; a path joins at most one group.
    static inline const std::array<std::string, 2> GroupNames{"Bale", "ShaderExport"};

    // The string hash (UTF-16 code units in pairs, two accumulators from
    // 5381, stopping at the end or at a zero unit). "" gives 371857150.
    static int32_t GetHashCode(std::string_view text);

    // Offers an asset path to the groups: the member name is what follows the
    // last "/<group>/" that lies at or after `start`.
    static void AddFile(const std::string& file, int32_t start) { instance().addFile(file, start); }
    // Silent lookup; false with an empty key when absent.
    static bool tryGetValue(std::string_view group, std::string_view name, std::string& key);
    // The same, logging "Group:{0} name:{1} not find!" when absent.
    static bool TryGetValue(std::string_view group, std::string_view name, std::string& key);
    static void Clear() { instance().clear(); }

    void addFile(const std::string& file, int32_t start);
    bool TryGetValue(int32_t group, int32_t name, std::string& key) const;
    void clear() { Groups.clear(); }
    // Null when absent and `create` is false.
    Group* GetGroup(int32_t group, bool create);
    const Group* GetGroup(int32_t group) const;

    static IntGroup& instance();

    std::unordered_map<int32_t, Group> Groups;
};

}  // namespace BF
