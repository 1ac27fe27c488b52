#pragma once
// The adaptive-icon registry, reached from below the UI subsystem: the
// sprite-name table hands it the size variants of icons ("S/item01") while it
// is built and asks it for an icon's default variant. The UI side fills the
// slots when it starts; empty slots register nothing and know no icon.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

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
    };

    // Replaces the slots; returns the slots set before.
    static Slots Install(Slots slots);

    static void Add(const std::string& name, const Entry& entry);
    static void End();
    static bool GetDefault(const std::string& name, Entry& entry);

private:
    static Slots& slots();
};

}  // namespace BF
