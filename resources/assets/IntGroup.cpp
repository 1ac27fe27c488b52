/*
 * Maps short member names to full asset paths, group by group, using hashes of the names as keys.
 * addFile fills the table from asset paths, and the lookups hash both names the same way before
 * they search it. All static calls work on the one instance, which is built on first use.
 */
#include "resources/assets/IntGroup.h"

#include "core/log/Log.h"
#include "runtime/Utf16.h"

namespace BF {

IntGroup& IntGroup::instance() {
    static IntGroup group;
    return group;
}

namespace {
// The hash over UTF-16 code units, two interleaved chains.
template <class Units>
int32_t HashUnits(const Units& units) {
    // Unsigned, so overflow wraps. Units at even positions feed h1, those at odd positions h2: for
    // "a", h1 becomes 177573 ^ 97 = 177604 and h2 stays 5381.
    uint32_t h1 = 5381, h2 = 5381;
    for (size_t i = 0; i < units.size(); i += 2) {
        const char16_t c0 = char16_t(units[i]);
        if (c0 == 0) break;
        h1 = (h1 * 33u) ^ uint32_t(c0);
        if (i + 1 >= units.size()) break;
        const char16_t c1 = char16_t(units[i + 1]);
        if (c1 == 0) break;
        h2 = (h2 * 33u) ^ uint32_t(c1);
    }
    return static_cast<int32_t>(h1 + h2 * 1566083941u);
}
}  // namespace

int32_t IntGroup::GetHashCode(std::string_view text) {
    // ASCII text is one unit a byte: hashed in place, without a converted copy.
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Bytes from 0x80 up must not take this way: they are parts of longer sequences, and hashing
    // them singly would give another result than their UTF-16 units.
    if (ascii) return HashUnits(text);
    return HashUnits(rt::Utf8ToUtf16(text));
}

void IntGroup::addFile(const std::string& file, int32_t start) {
    for (const std::string& group : GroupNames) {
        const std::string marker = "/" + group + "/";
        const size_t pos = file.rfind(marker);
        // With start 0, "Assets/Bale/ui/a.png" has its marker at 6 and gives the member
        // "ui/a.png"; with start 7 the group is passed over.
        if (pos == std::string::npos || pos < size_t(start < 0 ? 0 : start)) continue;
        const std::string member = file.substr(pos + marker.size());
        Group* g = GetGroup(GetHashCode(group), true);
        // try_emplace keeps the first path on a duplicate; the later one is logged and cannot be
        // looked up.
        const auto [it, added] = g->nameToKey.try_emplace(GetHashCode(member), file);
        if (!added) Log::Error("资源组:{0} {1}重复了!", group, member);
        return;
    }
}

IntGroup::Group* IntGroup::GetGroup(int32_t group, bool create) {
    auto it = Groups.find(group);
    if (it != Groups.end()) return &it->second;
    if (!create) return nullptr;
    // Map elements do not move when the table grows, so the returned pointer holds until the
    // groups are cleared.
    Group& g = Groups[group];
    g.name = group;
    return &g;
}

const IntGroup::Group* IntGroup::GetGroup(int32_t group) const {
    auto it = Groups.find(group);
    return it == Groups.end() ? nullptr : &it->second;
}

bool IntGroup::TryGetValue(int32_t group, int32_t name, std::string& key) const {
    key.clear();
    const Group* g = GetGroup(group);
    if (!g) return false;
    auto it = g->nameToKey.find(name);
    if (it == g->nameToKey.end()) return false;
    key = it->second;
    return true;
}

bool IntGroup::tryGetValue(std::string_view group, std::string_view name, std::string& key) {
    return instance().TryGetValue(GetHashCode(group), GetHashCode(name), key);
}

bool IntGroup::TryGetValue(std::string_view group, std::string_view name, std::string& key) {
    if (tryGetValue(group, name, key)) return true;
    Log::Error("Group:{0} name:{1} not find!", group, name);
    return false;
}

}  // namespace BF
