/*
 * Loads rectangular areas from a text file and draws random cells from them. Init reads the bytes
 * and passes them to Parse, which takes the count from the first line and then one rectangle from
 * each following line. Both replace birthRects even when they fail, so a caller must look at the
 * returned bool to know whether the list is complete. RandomBirthPoint only reads that list.
 */
#include "pathfinding/VisitorPoints.h"

#include <exception>
#include <optional>

#include "core/log/Log.h"
#include "engine/math/Random.h"
#include "resources/packs/TextLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal int32 with optional sign and surrounding blanks.
std::optional<int32_t> ParseInt(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A sign alone is no number. Blanks after the sign are not trimmed either, so "- 5" fails at
    // the digit check.
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" gets through; the same digits
        // without the minus are turned down by the range check below. Stopping here also keeps a
        // long run of digits from overflowing v.
        if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return int32_t(v);
}

// The next line of `text` from `pos`, without its "\n" or "\r\n".
std::string_view NextLine(std::string_view text, size_t& pos) {
    const size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Without a further newline pos goes one past the size, which marks the text as used up. A
    // text ending in "\n" leaves pos equal to the size instead, and one empty line still follows.
    // Calling again with pos past the size would make substr throw, so callers must count the
    // lines first.
    pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Counts what NextLine can still deliver from pos: for "a\nb" at 0 that is 2, and for "a\n" it is
// also 2, the second being empty.
size_t CountLines(std::string_view text, size_t pos) {
    if (pos > text.size()) return 0;
    size_t n = 1;
    for (size_t i = pos; i < text.size(); ++i)
        if (text[i] == '\n') ++n;
    return n;
}

}  // namespace

bool VisitorPoints::Init(const std::string& file) {
    rt::Ref<rt::Stream> stream;
    std::vector<uint8_t> bytes;
    try {
        stream = TextLoad::GetStream(file);
        if (stream) bytes = stream->ReadToEnd();
    } catch (const std::exception& e) {
        Log::Error("birth areas {0}: the file cannot be read", file);
        Log::Exception(e);
        // Areas from an earlier load must not survive a failed one.
        birthRects.clear();
        return false;
    }
    if (!stream) {
        Log::Error("birth areas {0}: the file does not exist", file);
        birthRects.clear();
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The view points into bytes, which lives until Parse has returned.
    return Parse(text, file);
}

bool VisitorPoints::Parse(std::string_view text, std::string_view name) {
    birthRects.clear();
    size_t pos = 0;
    const std::string_view first = NextLine(text, pos);
    const std::optional<int32_t> count = ParseInt(first);
    if (!count || *count < 0) {
        Log::Error("birth areas {0}: line 1 \"{1}\" is not a count of areas", name, first);
        return false;
    }
    // Never more areas than the file has lines for.
    const size_t lines = CountLines(text, pos);
    // A huge count in a short file therefore cannot cause a huge allocation, and NextLine is never
    // called past the end.
    const size_t n = std::min(size_t(*count), lines);
    birthRects.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view line = NextLine(text, pos);
        std::string_view fields[4];
        size_t found = 0, start = 0;
        // Cuts at the first commas: "10,20,3,4" gives four fields, while "10,20" stops after two.
        // Anything after a fourth comma is ignored.
        while (found < 4) {
            const size_t comma = line.find(',', start);
            fields[found++] =
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (found < 4) {
            Log::Error("birth areas {0}: line {1} \"{2}\" has {3} fields, four needed", name, i + 2, line,
                       found);
            return false;
        }
        Rect r;
        int32_t* out[4] = {&r.x, &r.y, &r.width, &r.height};
        for (size_t f = 0; f < 4; ++f) {
            const std::optional<int32_t> v = ParseInt(fields[f]);
            if (!v) {
                Log::Error("birth areas {0}: line {1} field {2} \"{3}\" is not an integer", name, i + 2,
                           f + 1, fields[f]);
                return false;
            }
            *out[f] = *v;
        }
        // Stored only when all four fields are read, so a bad line leaves its area at zeros.
        birthRects[i] = r;
    }
    // Checked last so that the areas present are kept: a count of 5 with 3 good lines leaves 3
    // areas and still answers false.
    if (n < size_t(*count)) {
        Log::Error("birth areas {0}: the count is {1} but only {2} area lines follow", name, *count, n);
        return false;
    }
    return true;
}

engine::Vector2Int VisitorPoints::RandomBirthPoint() const {
    if (birthRects.empty()) {
        Log::Error("VisitorPoints: there are no birth areas to choose from");
        return {0, 0};
    }
    const Rect& r = birthRects[size_t(engine::Random::Range(0, int32_t(birthRects.size())))];
    // Added in 64 bits and wrapped, so areas at the edge of the int range cannot overflow.
    const int32_t x = static_cast<int32_t>(int64_t(r.x) + engine::Random::Range(0, r.width));
    const int32_t y = static_cast<int32_t>(int64_t(r.y) + engine::Random::Range(0, r.height));
    return {x, y};
}

DURU_REGISTER_TYPES(RegisterVisitorPoints) {
    rt::Class<VisitorPoints>(m, "BF.VisitorPoints")
        .Method("Init", &VisitorPoints::Init)
        .Method("RandomBirthPoint", &VisitorPoints::RandomBirthPoint);
}

}  // namespace BF
