#pragma once
// ParserSymbol: finds registered keys in a text and replaces each match by
// its handler's result. Among keys with the same first character the longer
// one is tried first; one '*' per key matches up to the first occurrence of
// the rest of the key (or to the end of the text when nothing follows it).
// Texts are UTF-16: positions and lengths are code units. Case folding covers
// the ASCII letters. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Object.h"

class ParserSymbol {
public:
    // (matched text, user object) -> replacement text.
    using SwitchKey = std::function<std::u16string(std::u16string_view, const rt::Object&)>;
    // Receives the text between matches.
    using TextFunc = std::function<void(std::u16string_view)>;

    struct Data {
        std::u16string key;
        SwitchKey fun;
        std::u16string Hanlder(std::u16string_view text, const rt::Object& obj) const {
            return fun ? fun(text, obj) : std::u16string();
        }
    };
    // Inclusive index range in the sorted list.
    struct SE {
        int start = 0;
        int end = 0;
    };

    ParserSymbol() = default;

    // A null or empty key is ignored. Lookups need Sorted() afterwards.
    void AddKey(std::u16string_view key, SwitchKey fun);
    void Sorted();

    const Data* Find(std::u16string_view key) const;
    const Data* Find(std::u16string_view text, size_t startid, std::u16string& nk, bool isIgnoreCase) const;

    std::u16string To(std::u16string_view text, bool isIgnoreCase, const rt::Object& obj) const;
    void To(std::u16string_view text, bool isIgnoreCase, const TextFunc& func, const rt::Object& obj) const;
    bool has(std::u16string_view text) const;

    static bool isAZ(char16_t c) noexcept { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static char16_t GetToggleUL(char16_t c) noexcept;
    static char16_t ToLower(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
    static bool isSameCharIgnoreCase(char16_t x, char16_t y) noexcept { return ToLower(x) == ToLower(y); }
    // Whether `count` characters of `x` from `xstart` equal those of `y` from
    // `ystart`; false when either text is too short.
    static bool isSame(std::u16string_view x, size_t xstart, std::u16string_view y, size_t ystart, size_t count,
                       bool isIgnoreCase) noexcept;
    // One key against the text at `start`; `nkey` gets the matched text.
    static bool IsSame(std::u16string_view text, size_t start, std::u16string_view key, std::u16string& nkey,
                       bool isIgnoreCase);

    const std::vector<Data>& mDataList() const noexcept { return mDataList_; }
    const std::unordered_map<char16_t, SE>& FirstToPos() const noexcept { return FirstToPos_; }

private:
    // Per key, where the tail after its '*' was last found in the text being
    // scanned (npos: nowhere after the last search start). A scan only moves
    // forward, so an earlier answer still holds and each key's tail is looked
    // for once per occurrence, not once per position.
    using Tails = std::vector<size_t>;
    static constexpr size_t kUnsearched = size_t(-2);

    static bool Match(std::u16string_view text, size_t start, std::u16string_view key, std::u16string& nkey,
                      bool isIgnoreCase, size_t* tail);
    const Data* Find(std::u16string_view text, size_t startid, std::u16string& nk, bool isIgnoreCase,
                     Tails* tails) const;
    const Data* FindInRange(char16_t c, std::u16string_view text, size_t startid, std::u16string& nk,
                            bool isIgnoreCase, Tails* tails) const;

    std::vector<Data> mDataList_;
    std::unordered_map<char16_t, SE> FirstToPos_;
};
