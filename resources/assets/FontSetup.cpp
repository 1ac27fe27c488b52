#include "resources/assets/FontSetup.h"

#include "runtime/Registry.h"

namespace BF {

engine::Font* FontSetup::To(engine::Font* font) const {
    for (const Replace& r : replaces)
        if (r.source == font) return r.dst.get();
    return font;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterFontSetup) {
    engine::DataAssetClass<BF::FontSetup>(m, "BF.FontSetup")
        .Base<engine::ScriptableObject>()
        .Field("replaces", &BF::FontSetup::replaces);
    rt::Class<BF::FontSetup::Replace>(m, "BF.FontSetup+Replace")
        .NestedIn<BF::FontSetup>()
        .Field("source", &BF::FontSetup::Replace::source)
        .Field("dst", &BF::FontSetup::Replace::dst);
}
