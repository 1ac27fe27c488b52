/*
 * Replaces a font by searching a list of pairs from the front, and registers the pair and the
 * asset with their fields.
 */
#include "resources/assets/FontSetup.h"

#include "runtime/Registry.h"

namespace BF {

engine::Font* FontSetup::To(engine::Font* font) const {
    for (size_t i = 0; i < replaces.Count(); ++i) {
        const Replace r = replaces[i];
        // The result is not looked up again: with pairs A to B and B to C, A gives B.
        if (r.source == font) return r.dst.get();
    }
    return font;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterFontSetup) {
    rt::Class<BF::FontSetup::Replace>(m, "BF.FontSetup+Replace")
        .NestedIn<BF::FontSetup>()
        .Field("source", &BF::FontSetup::Replace::source)
        .Field("dst", &BF::FontSetup::Replace::dst);
    engine::DataAssetClass<BF::FontSetup>(m, "BF.FontSetup")
        .Base<engine::ScriptableObject>()
        .Field("replaces", &BF::FontSetup::replaces);
}
