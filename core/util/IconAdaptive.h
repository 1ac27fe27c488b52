#pragma once
// The adaptive-icon registry, reached from below the UI subsystem: the
// sprite-name table hands it the size variants of icons ("S/item01") while it
// is built and asks it for an icon's default variant, and the UI tools ask it
// for the variant that fits a rectangle or an image. The UI side fills the
// slots when it starts; empty slots register nothing and know no icon.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

namespace BF {

class SpritesLoadSD;  // one entry of the sprite-name table (resources/assets/SpritesLoad.h)

class IconAdaptive {
public:
    using Entry = std::shared_ptr<SpritesLoadSD>;
    struct Slots {
        // A sprite's short name and its entry; registers it when the text
        // before the last "/" is one of the registry's flag letters.
        std::function<void(const std::string& name, const Entry& entry)> Add;
        // Sorts every icon's variants, narrowest first.
        std::function<void()> End;
        // The icon's first variant; false for a null, empty or unknown name.
        std::function<bool(const std::string& name, Entry& entry)> GetDefault;
        // The asset path of the variant for the rectangle's width; false when
        // the icon is unknown.
        std::function<bool(const std::string& source, engine::RectTransform* rect, std::string& assetPath)> Auto{};
        // As Auto for the image's rectangle, a flag in the image's name ("x@f")
        // picking the variant.
        std::function<bool(const std::string& source, engine::Image* image, std::string& assetPath)>
            AutoAndImageName{};
    };

    // Replaces the slots; returns the slots set before.
    static Slots Install(Slots slots);

    static void Add(const std::string& name, const Entry& entry);
    static void End();
    static bool GetDefault(const std::string& name, Entry& entry);
    // `assetPath` is cleared first; false (and no path) while the slot is empty.
    static bool Auto(const std::string& source, engine::RectTransform* rect, std::string& assetPath);
    static bool AutoAndImageName(const std::string& source, engine::Image* image, std::string& assetPath);

    // The UI's tip-canvas scale factor, published by the panel manager every
    // late frame; the icon variants are chosen for rectangles at this scale.
    static inline float scaleFactor = 1.0f;

private:
    static Slots& slots();
};

}  // namespace BF
