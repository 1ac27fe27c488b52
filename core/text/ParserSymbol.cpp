/*
 * Scans a text from left to right and lets the handler of the key found at a position replace or
 * consume the match. AddKey collects keys, Sorted orders them and records in FirstToPos_ which
 * index range belongs to each first character, and the scans look up the current character there
 * and try that range in order through Match. Sorted has to run after the last AddKey, since the
 * ranges are indexes into mDataList_. Each scan owns a Tails list that remembers wildcard searches
 * between positions.
 */
#include "core/text/ParserSymbol.h"

#include <algorithm>

#include "core/text/Pool.h"

void ParserSymbol::AddKey(std::u16string_view key, SwitchKey fun) {
    // Sorted reads the first character of each stored key, so no empty key may get into the list.
    if (key.empty()) return;
    mDataList_.push_back(Data{std::u16string(key), std::move(fun)});
}

// Equal keys keep their order of adding, so the one added first is found and the later ones are
// not reached.
void ParserSymbol::Sorted() {
    // First character ascending, then the longer key first, then ordinal order.
    std::stable_sort(mDataList_.begin(), mDataList_.end(), [](const Data& a, const Data& b) {
        if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
        if (a.key.size() != b.key.size()) return a.key.size() > b.key.size();
        return a.key < b.key;
    });
    FirstToPos_.clear();
    for (int i = 0; i < int(mDataList_.size()); ++i) {
        const char16_t c = mDataList_[size_t(i)].key[0];
        auto [it, added] = FirstToPos_.try_emplace(c, SE{i, i});
        // Sorting put equal first characters side by side, so moving the end is enough: "ab", "a",
        // "bcd" give a the range 0..1 and b the range 2..2.
        if (!added) it->second.end = i;
    }
}

const ParserSymbol::Data* ParserSymbol::Find(std::u16string_view key) const {
    for (const Data& d : mDataList_)
        if (d.key == key) return &d;
    return nullptr;
}

char16_t ParserSymbol::GetToggleUL(char16_t c) noexcept {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    return c;
}

bool ParserSymbol::isSame(std::u16string_view x, size_t xstart, std::u16string_view y, size_t ystart, size_t count,
                          bool isIgnoreCase) noexcept {
    // Subtracting after the start check keeps the test from overflowing, which start + count
    // could.
    if (xstart > x.size() || x.size() - xstart < count) return false;
    if (ystart > y.size() || y.size() - ystart < count) return false;
    for (size_t i = 0; i < count; ++i) {
        const char16_t a = x[xstart + i], b = y[ystart + i];
        if (a == b) continue;
        if (!isIgnoreCase || !isSameCharIgnoreCase(a, b)) return false;
    }
    return true;
}

bool ParserSymbol::IsSame(std::u16string_view text, size_t start, std::u16string_view key, std::u16string& nkey,
                          bool isIgnoreCase) {
    return Match(text, start, key, nkey, isIgnoreCase, nullptr);
}

bool ParserSymbol::Match(std::u16string_view text, size_t start, std::u16string_view key, std::u16string& nkey,
                         bool isIgnoreCase, size_t* tail) {
    if (start > text.size() || text.size() - start < key.size()) return false;
    // Only the first star is a wildcard; one in the suffix is compared as a plain character.
    const size_t star = key.find(u'*');
    if (star == std::u16string_view::npos) {
        if (!isSame(text, start, key, 0, key.size(), isIgnoreCase)) return false;
        // The key's own spelling is handed out, not the text's; both have the same length, so the
        // scan still steps over the whole match.
        nkey.assign(key);
        return true;
    }
    if (!isSame(text, start, key, 0, star, isIgnoreCase)) return false;
    const std::u16string_view suffix = key.substr(star + 1);
    size_t end = text.size();
    if (!suffix.empty()) {
        const size_t from = start + star;
        size_t found = std::u16string_view::npos;
        // A remembered npos holds for later starts, which have less text to search, while a
        // remembered position counts only if it is not before `from`. kUnsearched is a huge number
        // too and would pass as a position without its own test.
        if (tail && *tail != kUnsearched && (*tail == std::u16string_view::npos || *tail >= from)) {
            found = *tail;
        } else {
            for (size_t p = from; p + suffix.size() <= text.size(); ++p) {
                if (isSame(text, p, suffix, 0, suffix.size(), isIgnoreCase)) {
                    found = p;
                    break;
                }
            }
            if (tail) *tail = found;
        }
        if (found == std::u16string_view::npos) return false;
        end = found + suffix.size();
    }
    nkey.assign(text.substr(start, end - start));
    return true;
}

const ParserSymbol::Data* ParserSymbol::FindInRange(char16_t c, std::u16string_view text, size_t startid,
                                                    std::u16string& nk, bool isIgnoreCase, Tails* tails) const {
    auto it = FirstToPos_.find(c);
    if (it == FirstToPos_.end()) return nullptr;
    for (int i = it->second.start; i <= it->second.end; ++i) {
        const Data& d = mDataList_[size_t(i)];
        if (Match(text, startid, d.key, nk, isIgnoreCase, tails ? &(*tails)[size_t(i)] : nullptr)) return &d;
    }
    return nullptr;
}

const ParserSymbol::Data* ParserSymbol::Find(std::u16string_view text, size_t startid, std::u16string& nk,
                                             bool isIgnoreCase) const {
    return Find(text, startid, nk, isIgnoreCase, nullptr);
}

const ParserSymbol::Data* ParserSymbol::Find(std::u16string_view text, size_t startid, std::u16string& nk,
                                             bool isIgnoreCase, Tails* tails) const {
    if (startid >= text.size()) return nullptr;
    const char16_t c = text[startid];
    // Keys in the text's own case go first, even before longer ones: with "ab" and "ABC", the text
    // "abc" matches "ab".
    if (const Data* d = FindInRange(c, text, startid, nk, isIgnoreCase, tails)) return d;
    if (isIgnoreCase && isAZ(c)) return FindInRange(GetToggleUL(c), text, startid, nk, true, tails);
    return nullptr;
}

std::u16string ParserSymbol::To(std::u16string_view text, bool isIgnoreCase, const rt::Object& obj) const {
    if (text.empty()) return {};
    ZEL::PD pd = ZEL::Pool::GetSB();  // goes back to the pool also when a handler throws
    std::u16string& sb = pd.sb();
    std::u16string nk;
    // Fresh for each call, as the slots hold positions in this one text.
    Tails tails(mDataList_.size(), kUnsearched);
    for (size_t i = 0; i < text.size();) {
        const Data* d = Find(text, i, nk, isIgnoreCase, &tails);
        // An empty match would leave i where it is, and the loop would not end.
        if (d && !nk.empty()) {
            sb += d->Hanlder(nk, obj);
            i += nk.size();
        } else {
            sb += text[i];
            ++i;
        }
    }
    std::u16string result = sb;
    pd.Dispose();
    return result;
}

void ParserSymbol::To(std::u16string_view text, bool isIgnoreCase, const TextFunc& func, const rt::Object& obj) const {
    if (text.empty()) return;
    std::u16string nk;
    size_t collected = 0;  // start of the text since the previous match
    Tails tails(mDataList_.size(), kUnsearched);
    for (size_t i = 0; i < text.size();) {
        const Data* d = Find(text, i, nk, isIgnoreCase, &tails);
        if (d && !nk.empty()) {
            // The piece is empty when two matches touch or the text starts with one.
            if (func) func(text.substr(collected, i - collected));
            d->Hanlder(nk, obj);
            i += nk.size();
            collected = i;
        } else {
            ++i;
        }
    }
    if (collected < text.size() && func) func(text.substr(collected));
}

bool ParserSymbol::has(std::u16string_view text) const {
    std::u16string nk;
    Tails tails(mDataList_.size(), kUnsearched);
    for (size_t i = 0; i < text.size(); ++i)
        if (Find(text, i, nk, false, &tails)) return true;
    return false;
}
