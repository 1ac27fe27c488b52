#pragma once
// A data asset that maps fonts to replacement fonts.
#include "engine/content/ScriptableObject.h"
#include "engine/objects/Object.h"
#include "engine/text/Font.h"
#include "runtime/Collections.h"

namespace BF {

class FontSetup : public engine::ScriptableObject {
public:
    struct Replace {
        engine::Handle<engine::Font> source;
        engine::Handle<engine::Font> dst;
    };
    rt::ArrayOf<Replace> replaces;  // stored; null reads as empty

    // The dst of the first pair whose source is `font`; else `font` itself.
    engine::Font* To(engine::Font* font) const;
};

}  // namespace BF
