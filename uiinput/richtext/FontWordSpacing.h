#pragma once
// The font spacing table: a component stored in the asset "FontWordSpacing"
// that gives extra character spacing per font. Init loads it once at start,
// keeps the asset, and installs GetWorldSpacingByFont as the table lookup of
// both TextEx and the rich-text label. Main thread only.
#include <functional>
#include <string>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/text/Font.h"
#include "resources/assets/IAsset.h"
#include "runtime/Collections.h"

namespace BF {

class FontWordSpacing : public engine::Behaviour {
public:
    struct FontInfo {
        engine::Handle<engine::Font> font;
        float wordSpacing = 0;
        // Same font and same spacing.
        bool IsEquals(const FontInfo& other) const;
    };

    static constexpr const char* kAssetName = "FontWordSpacing";

    // Stored.
    rt::ArrayOf<FontInfo> fontInfos;

    // The loaded table; reads null once its component is destroyed.
    static engine::Handle<FontWordSpacing> instance;

    // Loads the table and installs the lookups, then calls onEnd (when given).
    // A missing asset, or one without the component, is logged; nothing is
    // installed and onEnd is still called, so the start sequence goes on.
    static void Init(std::function<void()> onEnd);
    // 0 for no font; the spacing of the first entry with that font; 0 when
    // there is none (or no table).
    static float GetWorldSpacingByFont(engine::Font* font);

    // How Init loads the asset by name: RALoad::LoadPrefab unless replaced.
    using Loader = std::function<void(const std::string& name, AssetEnd onEnd)>;
    static Loader& loader();
    // Gives the kept asset back and destroys the loaded table (tests, restart).
    static void Release();

protected:
    void OnDestroy() override;
};

}  // namespace BF
