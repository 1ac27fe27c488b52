#pragma once
// Word segmenters: split a text into the pieces line breaking keeps
// together, by name.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZEL {

class ElementSegment {
public:
    virtual ~ElementSegment() = default;
    // Appends to `out` the length (in UTF-16 units) of each element of `text`.
    virtual void Segment(std::u16string_view text, std::vector<int>& out) const = 0;
};

// Groups Latin words; a punctuation mark closes its element; characters
// above 128 stand alone after one another.
class DefaultES final : public ElementSegment {
public:
    static bool IsPunctuation(char16_t c) noexcept;
    void Segment(std::u16string_view text, std::vector<int>& out) const override;
};

class ESFactory {
public:
    static void Add(const std::string& name, std::shared_ptr<ElementSegment> es);
    static void Remove(const std::string& name);
    // None for an empty or unknown name.
    static ElementSegment* Get(const std::string& name);
    static std::vector<std::string> GetAllName();

private:
    static std::map<std::string, std::shared_ptr<ElementSegment>>& Map();
};

}  // namespace ZEL
