/*
 * Passes the rich text's requests for sprites, emoticons and fonts to whichever provider is
 * installed. An installed provider's answer is final, even when it is null; the fallbacks are
 * asked only when its slot is empty. Fonts have one more step, a default font that is looked up on
 * first need.
 */
#include "resources/assets/ZELTools.h"

#include "engine/log/EngineLog.h"
#include "engine/objects/Object.h"
#include "engine/text/Font.h"

namespace ZEL {

namespace {
engine::Handle<engine::Font>& DefaultFont() {
    static engine::Handle<engine::Font> font;
    return font;
}
bool& DefaultFontSet() {
    static bool set = false;
    return set;
}
}  // namespace

// Built on the first call, so it can be filled during static start-up in whatever order that runs.
Tools::Fallbacks& Tools::fallbacks() {
    static Fallbacks hooks;
    return hooks;
}

std::shared_ptr<ISprite> Tools::GetSprite(const std::string& name) {
    if (s_get_sprite) return s_get_sprite(name);
    static bool logged = false;
    if (!logged) {
        logged = true;
        engine::EngineLog::LogError("Tools.GetSprite: no sprite provider is installed");
    }
    return nullptr;
}

std::shared_ptr<BF::Cartoon> Tools::GetCartoon(const std::string& name) {
    if (s_get_cartoon) return s_get_cartoon(name);
    if (auto& f = fallbacks().get_cartoon) return f(name);
    return nullptr;
}

void Tools::GetAllCartoons(std::vector<std::shared_ptr<BF::Cartoon>>& list) {
    if (s_get_cartoons) {
        s_get_cartoons(list);
        return;
    }
    if (auto& f = fallbacks().get_cartoons) f(list);
}

engine::Font* Tools::GetFont(const std::string& name) {
    if (s_get_font) return s_get_font(name);
    // Here a null from the registry does go on to the default font.
    if (auto& f = fallbacks().get_font)
        if (engine::Font* font = f(name)) return font;
    return GetDefaultFont();
}

engine::Font* Tools::GetDefaultFont() {
    // Looked for once; a font set by hand stays until it is destroyed.
    if (!DefaultFontSet()) {
        // Set before the search, so finding no loaded font also counts as looked for, and the
        // answer stays null until SetDefaultFont is called.
        DefaultFontSet() = true;
        const auto fonts = engine::Font::GetLoadedFonts();
        if (!fonts.empty()) DefaultFont() = fonts.front();
    }
    return DefaultFont().get();
}

void Tools::SetDefaultFont(engine::Font* font) {
    DefaultFont() = font;
    // Passing null clears the mark, so the next GetDefaultFont searches the loaded fonts again.
    DefaultFontSet() = font != nullptr;
}

}  // namespace ZEL
