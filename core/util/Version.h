#pragma once
// A version number of two to four dot-separated non-negative decimal
// integers (major.minor[.build[.revision]]). Versions compare part by part;
// an absent build or revision counts lower than any present value, and an
// absent version (a null pointer or an empty optional) lower than any version.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace BF {

class Version {
public:
    Version() = default;
    Version(int32_t major, int32_t minor) : major_(major), minor_(minor) {}
    Version(int32_t major, int32_t minor, int32_t build) : major_(major), minor_(minor), build_(build) {}
    Version(int32_t major, int32_t minor, int32_t build, int32_t revision)
        : major_(major), minor_(minor), build_(build), revision_(revision) {}
    // Parses `text`; raises std::invalid_argument for anything else than two
    // to four parts, std::out_of_range for a part beyond int32.
    explicit Version(std::string_view text);

    static std::optional<Version> TryParse(std::string_view text);

    int32_t Major() const noexcept { return major_; }
    int32_t Minor() const noexcept { return minor_; }
    // -1 when absent.
    int32_t Build() const noexcept { return build_; }
    int32_t Revision() const noexcept { return revision_; }

    // "1.2", "1.2.3" or "1.2.3.4", as many parts as it has.
    std::string ToString() const;

    friend bool operator==(const Version&, const Version&) = default;
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) noexcept {
        if (auto c = a.major_ <=> b.major_; c != 0) return c;
        if (auto c = a.minor_ <=> b.minor_; c != 0) return c;
        if (auto c = a.build_ <=> b.build_; c != 0) return c;
        return a.revision_ <=> b.revision_;
    }

private:
    int32_t major_ = 0;
    int32_t minor_ = 0;
    int32_t build_ = -1;
    int32_t revision_ = -1;
};

// Null-aware comparison: a null version counts lower than any version.
inline int CompareVersions(const Version* a, const Version* b) noexcept {
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    auto c = *a <=> *b;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace BF
