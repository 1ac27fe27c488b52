/*
 * Holds the process-wide list of sorting layers and answers lookups by name or id with a linear
 * search. SetLayers validates the whole list before touching the state, then rebuilds it, reusing
 * the ids of names it has met before.
 */
#include "engine/render/SortingLayer.h"

#include <map>
#include <set>

#include "engine/log/Report.h"

namespace engine {

namespace {

struct State {
    std::vector<SortingLayer> layers{SortingLayer{0, "Default", 0}};
    // Starts with "Default" at 0, and nextId starts at 1, so no other layer can get id 0.
    std::map<std::string, int32_t, std::less<>> ids{{"Default", 0}};  // every name ever seen keeps its id
    int32_t nextId = 1;
};
State& S() {
    static State s;
    return s;
}

}  // namespace

const std::vector<SortingLayer>& SortingLayer::layers() { return S().layers; }

bool SortingLayer::SetLayers(const std::vector<std::string>& names) {
    std::set<std::string_view> seen;
    for (const auto& n : names) {
        if (n.empty() || !seen.insert(n).second) {
            ReportError("SortingLayer: the layer list has an empty or repeated name '{0}'; the list is kept", n);
            return false;
        }
    }
    std::vector<std::string> ordered = names;
    if (!seen.count("Default")) ordered.insert(ordered.begin(), "Default");
    State& s = S();
    size_t defaultAt = 0;
    for (size_t i = 0; i < ordered.size(); ++i)
        if (ordered[i] == "Default") defaultAt = i;
    s.layers.clear();
    for (size_t i = 0; i < ordered.size(); ++i) {
        auto it = s.ids.find(ordered[i]);
        int32_t id = it != s.ids.end() ? it->second : (s.ids[ordered[i]] = s.nextId++);
        // From a fresh state, {"Back", "Default", "Fore"} gets ids 1, 0, 2 and values -1, 0, 1. A
        // following {"Fore"} gives Default value 0 and Fore value 1, still with id 2.
        s.layers.push_back({id, ordered[i], static_cast<int32_t>(i) - static_cast<int32_t>(defaultAt)});
    }
    return true;
}

// An unknown name cannot be told from "Default" by the result, since both give 0.
int32_t SortingLayer::NameToID(std::string_view name) {
    for (const auto& l : S().layers)
        if (l.name == name) return l.id;
    return 0;
}

std::string SortingLayer::IDToName(int32_t id) {
    for (const auto& l : S().layers)
        if (l.id == id) return l.name;
    return {};
}

bool SortingLayer::IsValid(int32_t id) {
    for (const auto& l : S().layers)
        if (l.id == id) return true;
    return false;
}

int32_t SortingLayer::GetLayerValueFromID(int32_t id) {
    for (const auto& l : S().layers)
        if (l.id == id) return l.value;
    return 0;
}

// Unlike SetLayers this also forgets the ids, so an id kept from before may later belong to
// another name.
void SortingLayer::Reset() { S() = State(); }

}  // namespace engine
