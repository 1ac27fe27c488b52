/*
 * Formats colours as hex text, draws random floats on a fixed grid, and guards sprite and
 * active-flag changes against dead engine objects. Float colours are reduced to bytes and then
 * share the byte formatter. The SetSprite forms settle dead renderers and empty names themselves
 * and hand only real loads to AutoSpriteRendererSlot.
 */
#include "core/containers/ClassExtension.h"

#include "core/geometry/FloatToInt.h"
#include "core/log/Log.h"
#include "core/util/AutoSpriteRendererSlot.h"
#include "engine/math/Color.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "runtime/Random.h"

namespace BF {

namespace {
void Hex2(std::string& out, uint8_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
}
uint8_t ToByteEven(float v) {
    if (!(v >= 0.0f)) return 0;  // negative and NaN
    if (v > 1.0f) v = 1.0f;
    // For example, 0.5 gives 127.5, which rounds to the even 128.
    return uint8_t(RoundToInt32Even(v * 255.0f));
}
}  // namespace

std::string ClassExtension::ToCode(const engine::Color32& color) {
    std::string out;
    out.reserve(8);
    Hex2(out, color.r);
    Hex2(out, color.g);
    Hex2(out, color.b);
    // Opaque red gives FF0000; red with alpha 0 gives FF000000.
    if (color.a == 0) Hex2(out, 0);
    return out;
}

std::string ClassExtension::ToCode(const engine::Color& color) {
    // Alpha is rounded before the zero test, so 0.001 becomes 0 and also appends "00".
    return ToCode(engine::Color32(ToByteEven(color.r), ToByteEven(color.g), ToByteEven(color.b), ToByteEven(color.a)));
}

float ClassExtension::NextFloat(rt::Random& random, float min, float max) {
    const int32_t first = TruncateToInt32(min * 10000.0f);
    const int32_t second = TruncateToInt32(max * 10000.0f);
    // With min 0.5 and max 1.25 the draw is from 5000 to 12499, so the largest result is about
    // 1.2499.
    return float(random.Next(first, second)) * 0.0001f;
}

void ClassExtension::SetSprite(engine::SpriteRenderer* renderer, const std::string& name, const SpriteEnd& onEnd) {
    // Tested first because both early exits below call onEnd.
    if (!onEnd) {
        Log::Error("ClassExtension.SetSprite: no end callback for \"{0}\"", name);
        return;
    }
    if (!engine::IsAlive(renderer)) {
        onEnd(nullptr, nullptr);
        return;
    }
    if (name.empty()) {
        renderer->sprite(nullptr);
        onEnd(renderer, nullptr);
        return;
    }
    AutoSpriteRendererSlot::Set(renderer, name, onEnd);
}

void ClassExtension::SetSprite(engine::SpriteRenderer* renderer, const std::string& name, int32_t size) {
    if (!engine::IsAlive(renderer)) return;
    renderer->sprite(nullptr);
    if (name.empty()) return;
    AutoSpriteRendererSlot::Set(renderer, name, [size](engine::SpriteRenderer* r, engine::Sprite* sprite) {
        // The renderer is checked again because the check above covers only the moment of the
        // call.
        if (!engine::IsAlive(r) || !engine::IsAlive(sprite)) return;
        r->sprite(sprite);
        const float width = sprite->rect().width;
        // Written as a negation so that a NaN width is caught along with zero, before the
        // division.
        if (!(width > 0)) {
            Log::Error("ClassExtension.SetSprite: sprite \"{0}\" has no width, scale kept", sprite->name());
            return;
        }
        // A size of 50 and a width of 100 give a scale of 0.5 on all three axes, replacing the
        // previous local scale.
        const float s = float(size) / width;
        r->transform()->localScale({s, s, s});
    });
}

void ClassExtension::SetSprite(engine::SpriteRenderer* renderer, const std::string& name) {
    if (!engine::IsAlive(renderer)) return;
    if (name.empty()) {
        renderer->sprite(nullptr);
        return;
    }
    AutoSpriteRendererSlot::Set(renderer, name);
}

void ClassExtension::SetActive(const engine::Component* component, bool active) {
    if (engine::IsAlive(component)) component->sceneObject()->SetActive(active);
}

bool ClassExtension::ActiveSelf(const engine::Component* component) {
    return engine::IsAlive(component) && component->sceneObject()->activeSelf();
}

}  // namespace BF
