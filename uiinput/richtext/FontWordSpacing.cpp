/*
 * Loads a prefab asset by name, instantiates it and publishes the table component found on the
 * copy as the current table, then points the lookup hooks of both text classes at it. Whatever
 * needs the asset, the caller's completion included, runs inside the load callback. The copy and
 * one counted reference on its asset belong together: a successful load first gives up the
 * previous pair through Release, while a failed load leaves the previous table in place.
 */
#include "uiinput/richtext/FontWordSpacing.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/RALoad.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextEx.h"

namespace BF {

engine::Handle<FontWordSpacing> FontWordSpacing::instance;

namespace {
// The asset on which Init took a reference, or null when there is none to give back.
IAsset*& KeptAsset() {
    static IAsset* asset = nullptr;
    return asset;
}

// An exception from the completion is logged and ends here, so it does not unwind into the loader
// that runs the callback. An empty function is skipped.
void CallEnd(const std::function<void()>& onEnd) {
    if (!onEnd) return;
    try {
        onEnd();
    } catch (const std::exception& e) {
        Log::Error(std::string("FontWordSpacing.Init: the completion threw: ") + e.what());
    } catch (...) {
        Log::Error("FontWordSpacing.Init: the completion threw");
    }
}
}  // namespace

bool FontWordSpacing::FontInfo::IsEquals(const FontInfo& other) const {
    return font.get() == other.font.get() && wordSpacing == other.wordSpacing;
}

// Returned by reference so that a caller can put another loader in its place; with an empty one
// Init logs an error and still calls the completion.
FontWordSpacing::Loader& FontWordSpacing::loader() {
    static auto* l = new Loader(
        [](const std::string& name, AssetEnd onEnd) { RALoad::LoadPrefab(name, std::move(onEnd)); });
    return *l;
}

void FontWordSpacing::Release() {
    if (FontWordSpacing* old = instance.get()) engine::Object::DestroyImmediate(old->sceneObject());
    instance = {};
    if (IAsset* a = KeptAsset()) {
        // Cleared before SubRef, so that a repeated Release finds nothing and the reference is
        // given back once.
        KeptAsset() = nullptr;
        a->SubRef();
    }
}

void FontWordSpacing::OnDestroy() {
    // A table that is not the current one leaves the handle alone, so destroying a stray copy does
    // not unpublish the table in use.
    if (instance.get() == this) instance = {};
}

float FontWordSpacing::GetWorldSpacingByFont(engine::Font* font) {
    if (!font) return 0;
    const FontWordSpacing* table = instance.get();
    if (!table) return 0;
    for (size_t i = 0; i < table->fontInfos.Count(); ++i) {
        const FontInfo info = table->fontInfos[i];
        // The first match wins: with entries (A, 2) and (A, 5), font A gets 2.
        if (info.font.get() == font) return info.wordSpacing;
    }
    return 0;
}

void FontWordSpacing::Init(std::function<void()> onEnd) {
    const Loader& load = loader();
    if (!load) {
        Log::Error("FontWordSpacing.Init: no asset loader; no font spacing is installed");
        CallEnd(onEnd);
        return;
    }
    load(kAssetName, [onEnd](IAsset* asset) {
        engine::SceneObject* copy = asset ? asset->Instantiate() : nullptr;
        FontWordSpacing* table = copy ? copy->GetComponent<FontWordSpacing>() : nullptr;
        if (!table) {
            // A copy without the component is of no use and would otherwise stay in the scene.
            if (copy) engine::Object::DestroyImmediate(copy);
            Log::Error(
                asset ? "FontWordSpacing.Init: the asset \"FontWordSpacing\" holds no FontWordSpacing; no "
                        "font spacing is installed"
                      : "FontWordSpacing.Init: the asset \"FontWordSpacing\" is missing; no font spacing is "
                        "installed");
            CallEnd(onEnd);
            return;
        }
        Release();  // a table of an earlier start
        asset->AddRef();
        KeptAsset() = asset;
        // The table has to outlast scene changes, because the installed lookups read it through
        // the instance handle.
        engine::Object::DontDestroyOnLoad(copy);
        instance = engine::Handle<FontWordSpacing>(table);
        TextEx::WorldSpacingByFont = &FontWordSpacing::GetWorldSpacingByFont;
        ZEL::SymbolText::WorldSpacingByFont = &FontWordSpacing::GetWorldSpacingByFont;
        // Texts built before the table came took -1 for their spacing.
        for (TextEx* t : std::vector<TextEx*>(TextEx::Actives()))
            if (t->wordSpacing == -1) t->SetAllDirty();
        // Labels are told font by font. Entries whose font handle is empty are skipped, and a font
        // listed twice is announced twice.
        for (size_t i = 0; i < table->fontInfos.Count(); ++i)
            if (engine::Font* f = table->fontInfos[i].font.get()) ZEL::SymbolText::OnFontWordSpaceing(f);
        CallEnd(onEnd);
    });
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterFontWordSpacing) {
    rt::Class<BF::FontWordSpacing::FontInfo>(m, "BF.FontWordSpacing+FontInfo")
        .Field("font", &BF::FontWordSpacing::FontInfo::font)
        .Field("wordSpacing", &BF::FontWordSpacing::FontInfo::wordSpacing);
    engine::ComponentClass<BF::FontWordSpacing>(m, "BF.FontWordSpacing")
        .Base<engine::Behaviour>()
        .Field("fontInfos", &BF::FontWordSpacing::fontInfos)
        .StaticMethod(
            "Init",
            +[](rt::Ref<rt::Delegate> onend) {
                std::function<void()> call;
                // Without a delegate the function stays empty, which CallEnd takes as nothing to
                // call.
                if (onend) call = [onend] { onend->Call(); };
                BF::FontWordSpacing::Init(std::move(call));
            })
        .StaticMethod(
            "GetWorldSpacingByFont", +[](engine::Handle<engine::Font> f) {
                return BF::FontWordSpacing::GetWorldSpacingByFont(f.get());
            });
}
