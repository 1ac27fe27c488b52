/*
 * Swaps an image's sprite for one from a language atlas when the image is enabled. OnEnable asks
 * the installed slots for the atlas path, then applies the sprite from a loaded atlas at once or
 * from the load callback later.
 */
#include "core/lang/LanguageImage.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/SpriteAtlas.h"
#include "runtime/Builder.h"

namespace TQ {

namespace {
// "a/b/icon.png" gives "icon".
std::string FileNameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder is already cut off, so a dot in it does not count; "icon.v2.png" gives "icon.v2".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}
}  // namespace

LanguageImage::Slots& LanguageImage::slots() {
    static Slots s;
    return s;
}

// Returns the previous slots, so a caller can put them back afterwards.
LanguageImage::Slots LanguageImage::Install(Slots next) {
    Slots old = std::move(slots());
    slots() = std::move(next);
    return old;
}

void LanguageImage::OnEnable() {
    engine::Image::OnEnable();
    if (isDefault || assetPath.empty()) return;
    // The path is used up here, before any check that can fail, so enabling the image again does
    // nothing until assetPath is set anew.
    const std::string path = std::move(assetPath);
    assetPath.clear();

    const Slots s = slots();  // a copy: a slot may install others
    if (!s.AtlasOf || !s.Loaded || !s.Load) {
        Log::Error("TQ.LanguageImage: the atlas slots are not installed ({0})", path);
        return;
    }
    const std::optional<std::string> atlasPath = s.AtlasOf(path);
    if (!atlasPath) return;
    const std::string spriteName = FileNameWithoutExtension(path);
    if (engine::SpriteAtlas* atlas = s.Loaded(*atlasPath)) {
        Apply(atlas, spriteName);
        return;
    }
    // The image may be destroyed before the load ends, so the callback holds a handle and not
    // this.
    engine::Handle<LanguageImage> self(this);
    s.Load(*atlasPath, [self, spriteName](engine::Object* asset) {
        LanguageImage* image = self.get();
        if (!image) return;
        if (auto* atlas = dynamic_cast<engine::SpriteAtlas*>(asset); atlas && engine::IsAlive(atlas))
            image->Apply(atlas, spriteName);
    });
}

void LanguageImage::Apply(engine::SpriteAtlas* atlas, const std::string& spriteName) {
    SetSprite(atlas->GetSprite(spriteName));
}

}  // namespace TQ

DURU_REGISTER_TYPES(RegisterLanguageImage) {
    engine::ComponentClass<TQ::LanguageImage>(m, "TQ.LanguageImage")
        .Base<engine::Image>()
        .Field("assetPath", &TQ::LanguageImage::assetPath)
        .StaticField("isDefault", &TQ::LanguageImage::isDefault);
}
