/*
 * Gathers source texts with the places they are used, merging repeated texts and descriptions.
 * Texts in which Lang::FirstCN finds nothing, such as "OK!", are dropped.
 */
#include "core/lang/LangText.h"

#include "core/lang/Lang.h"

namespace BF {

void LangText::Add(std::string_view text, std::string_view desc) {
    if (Lang::FirstCN(text) == -1) return;
    auto it = sets.find(text);
    if (it == sets.end()) it = sets.emplace(std::string(text), std::set<std::string>()).first;
    it->second.emplace(desc);
}

void LangText::Add(std::string_view text, const std::vector<std::string>& descs) {
    if (Lang::FirstCN(text) == -1) return;
    auto it = sets.find(text);
    if (it == sets.end()) it = sets.emplace(std::string(text), std::set<std::string>()).first;
    // An empty descs still leaves the text recorded, with no descriptions.
    it->second.insert(descs.begin(), descs.end());
}

void LangText::UnionWith(const std::vector<std::string>& texts, std::string_view desc) {
    for (const std::string& t : texts) Add(t, desc);
}

}  // namespace BF
