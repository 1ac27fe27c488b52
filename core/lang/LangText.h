#pragma once
// Collects the texts that need translating (those Lang::FirstCN finds a
// character in) with where each one was seen, for the translation tools.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace BF {

class LangText {
public:
    // Source text -> descriptions of where it is used.
    std::map<std::string, std::set<std::string>, std::less<>> sets;

    void Add(std::string_view text, std::string_view desc);
    void Add(std::string_view text, const std::vector<std::string>& descs);
    void UnionWith(const std::vector<std::string>& texts, std::string_view desc);
};

}  // namespace BF
