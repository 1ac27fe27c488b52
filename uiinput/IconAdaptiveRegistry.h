#pragma once
// The adaptive-icon registry behind core/util/IconAdaptive.h: icon names to
// their pre-scaled variants, each filed under a one-character size flag. The
// sprite table registers the variants ("大/item01") while it is built and
// ends the registration, which sorts every icon's variants narrowest first;
// images then get the variant that fits their width, or the one their
// object name asks for ("icon@小"). Install() fills the core slots.
// Names and flags count UTF-16 code units. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/IconAdaptive.h"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

namespace BF {

class IconAdaptiveRegistry {
public:
    using Entry = IconAdaptive::Entry;
    // The size flags: large, medium, small, special (indices 0 to 3).
    static constexpr std::array<std::string_view, 4> SpecialFlags{"大", "中", "小", "特"};

    struct Adaptive {
        struct Data {
            Entry sd;           // the variant's sprite record (asset path, width, height)
            int32_t flag = 0;   // the index of its size flag
            int32_t width = 0;  // sd's width, kept here so choosing reads no record
        };
        std::vector<Data> values;  // narrowest first once registration ended

        // The first variant at least `width` wide, else the widest (last);
        // null when there is none.
        const Data* Get(int32_t width) const noexcept;
        // The first variant with that flag, else the first; null when there is none.
        const Data* WithFlag(int32_t flag) const noexcept;
        // Get(width)'s asset path, from the widths and paths End keeps beside
        // the name (up to 4 variants), so a look-up reads no variant record.
        const std::string* GetPath(int32_t width) const noexcept;

        // Made by End for up to 4 variants; stale (unused) once values change.
        size_t keptCount = 0;
        std::array<int32_t, 4> keptWidths{};
        std::array<const std::string*, 4> keptPaths{};
        void Keep() noexcept;
    };

    // A flag, "/" and the icon name; the part before the last "/" must be
    // exactly one of the flags, else nothing is registered.
    static void Add(const std::string& name, const Entry& sd);
    // Trims and sorts every icon's variants by width (not a stable sort).
    static void End();
    // The first variant of a known icon; false and none for an empty or unknown name.
    static bool GetDefault(const std::string& source, Entry& sd);
    // The variant for the rectangle's width (truncated to an integer).
    static bool Auto(const std::string& source, engine::RectTransform* rect, std::string& assetPath);
    // The flag that the image's object name ends with ("@" and a flag) picks
    // the variant; otherwise its rectangle's width times IconAdaptive::scaleFactor.
    static bool AutoAndImageName(const std::string& source, engine::Image* image, std::string& assetPath);
    // The variant of that flag index (the first variant when the icon has none of it).
    static bool GetName(int32_t flag, const std::string& name, std::string& assetPath);
    // The flag's index; -1 when it is not a size flag.
    static int32_t GetFlags(std::string_view flag) noexcept;

    // The icons by name (transparent look-up: no text is made to find one).
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Adaptive, NameHash, std::equal_to<>>;
    static Map& adaptives();
    static void Clear() { adaptives().clear(); }

    // Fills IconAdaptive's slots with this registry.
    static void Install();

    // A width as an integer, cut toward zero; NaN gives 0 and values beyond
    // the int range the nearest end.
    static int32_t TruncateWidth(float width) noexcept;
};

}  // namespace BF
