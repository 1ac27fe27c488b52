/*
 * Cuts text into lengths for line breaking and keeps the segmenters in a map by name. The lengths
 * DefaultES appends add up to the length of the text, so a caller can walk it by summing them.
 */
#include "uiinput/richtext/ElementSegment.h"

namespace ZEL {

bool DefaultES::IsPunctuation(char16_t c) noexcept {
    switch (c) {
        case u' ':
        case u'"':
        case u',':
        case u'.':
        case u':':
        case u';':
        case u'?':
        case u'\u201C':
        case u'\u201D':
        case u'\u3002':
        case u'\uFF0C':
        case u'\uFF1B':
            return true;
        default:
            return false;
    }
}

void DefaultES::Segment(std::u16string_view text, std::vector<int>& out) const {
    int current = 0;
    char16_t prev = 0;
    bool afterPunct = false;
    for (char16_t c : text) {
        if (current > 0) {
            const bool wide = c > 128;
            bool split = false;
            if (afterPunct)
                split = true;
            else if (wide && prev > 128)
                split = true;
            else if (!wide && prev > 128)
                split = true;
            if (split) {
                out.push_back(current);
                current = 0;
            }
        }
        ++current;
        prev = c;
        afterPunct = false;
        if (IsPunctuation(c)) {
            out.push_back(current);
            current = 0;
            afterPunct = false;
        }
    }
    // Text that ends in punctuation has nothing left here, and empty text appends nothing.
    if (current > 0) out.push_back(current);
}

std::map<std::string, std::shared_ptr<ElementSegment>>& ESFactory::Map() {
    static auto* m = new std::map<std::string, std::shared_ptr<ElementSegment>>{
        {"Default", std::make_shared<DefaultES>()}};
    return *m;
}

void ESFactory::Add(const std::string& name, std::shared_ptr<ElementSegment> es) {
    Map()[name] = std::move(es);
}
void ESFactory::Remove(const std::string& name) {
    Map().erase(name);
}
// The map keeps ownership: the pointer may dangle once the name is removed or added again with
// another segmenter.
ElementSegment* ESFactory::Get(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = Map().find(name);
    return it == Map().end() ? nullptr : it->second.get();
}
std::vector<std::string> ESFactory::GetAllName() {
    std::vector<std::string> names;
    for (const auto& [n, _] : Map()) names.push_back(n);
    return names;
}

}  // namespace ZEL
