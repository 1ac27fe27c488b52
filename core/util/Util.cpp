/*
 * Parses table cells and delimited lines, and joins rows back into text. The list parsers cut the
 * text at each separator and pass the pieces to the single-cell parsers, so a bad piece becomes a
 * default and the list keeps its length. The number parsers share ParseCell for defaults and
 * logging. Split works apart from them: it drops the empty piece after a trailing separator and
 * turns backslash-n pairs into line feeds.
 */
#include "core/util/Util.h"

#include "core/log/Log.h"
#include "runtime/Number.h"

namespace {

template <class T, class Parse>
std::vector<T> ParseList(std::string_view text, char split, Parse parse) {
    std::vector<T> out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(split, start);
        // The last piece is added even when empty: with ',' as separator, "1,,3" gives three
        // pieces and "1,2," also gives three, the last one empty.
        out.push_back(parse(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// An empty cell gives `def` silently; a malformed one logs `error` followed
// by the cell as it is (braces stay text) and gives `def`.
template <class T, class TryParse>
T ParseCell(std::string_view v, T def, TryParse tryParse, std::string_view error) {
    if (v.empty()) return def;
    T out{};
    if (tryParse(v, out)) return out;
    Log::Error(std::string(error).append(v));
    return def;
}

bool IsFalseText(std::string_view v) {
    static constexpr std::string_view kFalse = "FALSE";
    if (v.size() != kFalse.size()) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        // Folds ASCII letters only, so the result does not depend on the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kFalse[i]) return false;
    }
    return true;
}

void AddField(std::vector<std::string>& out, std::string_view field, bool hasLineFeedMark) {
    // Without the mark there is nothing to replace, and the field is copied whole.
    if (!hasLineFeedMark) {
        out.emplace_back(field);
        return;
    }
    std::string s;
    s.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound check keeps a backslash at the end of the field as it is, which also happens
        // when the separator itself is 'n'.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'n') {
            s += '\n';
            // Skips the 'n', since the pair has already become one character.
            ++i;
        } else {
            s += field[i];
        }
    }
    out.push_back(std::move(s));
}

}  // namespace

namespace Util {

bool BoolParse(std::string_view v, bool def) {
    if (v.empty()) return def;
    // Only the first character counts, so "0.5" and "01" are false as well.
    if (v[0] == '0') return false;
    return !IsFalseText(v);
}

std::vector<bool> BoolsParse(std::string_view v, char split) {
    std::vector<bool> out;
    size_t start = 0;
    while (true) {
        const size_t at = v.find(split, start);
        // An empty piece takes the default false: "1,,0" gives true, false, false.
        out.push_back(BoolParse(v.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start), false));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

int32_t IntParse(std::string_view v, int32_t def) { return ParseCell(v, def, rt::TryParseInt32, "int.TryParse Error! str:"); }

float FloatParse(std::string_view v, float def) {
    return ParseCell(v, def, rt::TryParseSingle, "float.TryParse Error! str : ");
}

int64_t LongParse(std::string_view v, int64_t def) {
    return ParseCell(v, def, rt::TryParseInt64, "long.TryParse Error! str : ");
}

std::vector<int32_t> IntsParse(std::string_view text, char split) {
    return ParseList<int32_t>(text, split, [](std::string_view p) { return IntParse(p, 0); });
}

std::vector<float> FloatsParse(std::string_view text, char split) {
    return ParseList<float>(text, split, [](std::string_view p) { return FloatParse(p, 0); });
}

bool Split(std::string_view src, std::vector<std::string>& vsField, char compart) {
    vsField.clear();
    if (src.empty()) return false;
    size_t start = 0;
    bool mark = false;  // the field holds a backslash followed by 'n'
    for (size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == compart) {
            AddField(vsField, src.substr(start, i - start), mark);
            start = i + 1;
            // The mark belongs to one field, so it starts afresh after each separator.
            mark = false;
        } else if (c == '\\' && i + 1 < src.size() && src[i + 1] == 'n') {
            mark = true;
        }
    }
    // After a trailing separator start equals the size and nothing is added: "a,,b," gives "a", ""
    // and "b".
    if (start < src.size()) AddField(vsField, src.substr(start), mark);
    return true;
}

std::string Write(const std::vector<std::vector<std::string>>& dataList, char compart) {
    std::string out;
    for (const auto& row : dataList) {
        for (size_t i = 0; i < row.size(); ++i) {
            // The separator goes before each field but the first, so an empty row gives just the
            // line feed.
            if (i) out += compart;
            out += row[i];
        }
        out += '\n';
    }
    return out;
}

}  // namespace Util
