/*
 * Turns dotted text into version numbers and back. The throwing constructor and TryParse trim the
 * text and run one shared parser, which reports a code instead of throwing; the constructor turns
 * the code into an exception, TryParse into an empty optional.
 */
#include "core/util/Version.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace BF {

namespace {

// 0: parsed; 1: malformed; 2: a part out of range.
int Parse(std::string_view text, int32_t (&parts)[4], int& count) {
    count = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Refuses a fifth part and empty parts, so "1..2" and "1.2." are malformed.
        if (count == 4 || part.empty()) return 1;
        // from_chars would take a minus sign; refusing it here keeps a parsed part from being -1,
        // the mark of an absent one.
        for (char c : part)
            if (c < '0' || c > '9') return 1;
        int32_t v = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (ec == std::errc::result_out_of_range) return 2;
        if (ec != std::errc() || p != part.data() + part.size()) return 1;
        parts[count++] = v;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A single number such as "7" is malformed.
    return count >= 2 ? 0 : 1;
}

// Line ends are dropped at the back only: "1.2\r\n" parses, "\n1.2" does not.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
    return t;
}

}  // namespace

Version::Version(std::string_view text) {
    int32_t parts[4] = {0, 0, -1, -1};
    int count = 0;
    switch (Parse(Trim(text), parts, count)) {
        case 1: throw std::invalid_argument("Version string portion was too short or too long: '" + std::string(text) + "'");
        case 2: throw std::out_of_range("Value was either too large or too small for an Int32.");
        default: break;
    }
    major_ = parts[0];
    minor_ = parts[1];
    build_ = count > 2 ? parts[2] : -1;
    revision_ = count > 3 ? parts[3] : -1;
}

std::optional<Version> Version::TryParse(std::string_view text) {
    int32_t parts[4] = {0, 0, -1, -1};
    int count = 0;
    if (Parse(Trim(text), parts, count) != 0) return std::nullopt;
    return Version(parts[0], parts[1], count > 2 ? parts[2] : -1, count > 3 ? parts[3] : -1);
}

std::string Version::ToString() const {
    std::string s = std::to_string(major_) + "." + std::to_string(minor_);
    if (build_ >= 0) s += "." + std::to_string(build_);
    // A revision without a build is left out, as it would read as the build.
    if (build_ >= 0 && revision_ >= 0) s += "." + std::to_string(revision_);
    return s;
}

}  // namespace BF
