/*
 * Loads built-in text files when a component is enabled and either shows the text or uses it as a
 * layout description. Both components consume assetPath on enable, so another load needs the path
 * set again. For the picture, the JSON is mapped to anchors, pivot and position first, and the
 * size is then worked out from the texture, the canvas scale and the screen height. Failures are
 * logged and leave the values not yet written as they were.
 */
#include "ui/screen/ReadText.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/json/JsonExtension.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

std::string readtext::BuiltinText(const std::string& path) {
    if (path.empty()) return {};
    std::vector<uint8_t> bytes;
    // A missing file and an empty one look the same to callers: ReadText then shows nothing, while
    // RT_PS::text returns at once.
    if (!StreamingAssetLoad::TryGetBytes(path, bytes)) return {};
    return ABServerInfo::ReadText(bytes);
}

void ReadText::OnEnable() {
    engine::Text::OnEnable();
    if (assetPath.empty()) return;
    const std::string path = std::move(assetPath);
    // A moved-from string has no guaranteed content, so it is cleared explicitly. Doing this
    // before the load means a failed load is not repeated on the next enable.
    assetPath.clear();
    std::string content;
    // The copy keeps the function alive if the hook reassigns the static while running. When it
    // throws, the text shown before stays.
    if (auto hook = OnReadText) {
        try {
            content = hook(path);
        } catch (const std::exception& e) {
            Log::Error("ReadText: OnReadText failed for {0}: {1}", path, std::string(e.what()));
            return;
        } catch (...) {
            Log::Error("ReadText: OnReadText failed for {0}", path);
            return;
        }
    } else {
        content = readtext::BuiltinText(path);
    }
    SetText(std::move(content));
}

void RT_PS::OnEnable() {
    if (assetPath.empty()) return;
    const std::string path = std::move(assetPath);
    assetPath.clear();
    // Goes through the setter, so the description is applied at once; OnReadText is not consulted
    // here.
    text(readtext::BuiltinText(path));
}

namespace {

// The description's 2-vector form: {"x": n, "y": n} (a missing member is 0)
// or [x, y]. Taught to the JSON mapper on first use.
void TeachVector2() {
    static bool taught = false;
    if (taught) return;
    // Set before the attempt, so a registration that throws is not tried again.
    taught = true;
    try {
        JsonExtension::Reg<engine::Vector2>([](const JsonExtension::Json& v) {
            auto num = [](const JsonExtension::Json& n) {
                if (!n.is_number()) throw std::invalid_argument("2-vector member is not a number");
                return n.get<float>();
            };
            // An array of any other length falls through to the throw below, as do strings and
            // numbers. Members other than x and y are ignored.
            if (v.is_array() && v.size() == 2) return engine::Vector2{num(v[0]), num(v[1])};
            if (!v.is_object()) throw std::invalid_argument("not a 2-vector");
            engine::Vector2 out{0, 0};
            if (auto it = v.find("x"); it != v.end()) out.x = num(*it);
            if (auto it = v.find("y"); it != v.end()) out.y = num(*it);
            return out;
        });
    } catch (const std::exception&) {
        // Another part taught it a form already: that one stands.
    }
}

}  // namespace

void RT_PS::text(const std::string& json) {
    if (json.empty()) return;
    auto* rt = dynamic_cast<engine::RectTransform*>(transform());
    if (!rt) return;
    // Stored before mapping, so the getter returns the last non-empty description even if it turns
    // out to be malformed.
    text_ = json;
    // Has to run before the mapping, whose four members are all 2-vectors.
    TeachVector2();
    rt::Ref<Data> d;
    try {
        d = JsonExtension::DeserializeObject<Data>(json);
    } catch (const std::exception& e) {
        Log::Error("RT_PS: description of {0} does not map: {1}", sceneObject()->name(),
                   std::string(e.what()));
        return;
    }
    // These four are applied even when the size cannot be worked out further down.
    rt->anchorMin = d->anchorMin;
    rt->anchorMax = d->anchorMax;
    rt->pivot = d->pivot;
    rt->anchoredPosition = d->position;

    const engine::Graphic* g = sceneObject()->GetComponent<engine::Graphic>();
    const engine::Texture* tex = g ? g->mainTexture() : nullptr;
    const engine::Canvas* canvas = g ? g->canvas() : nullptr;
    if (!tex || !canvas) {
        Log::Error("RT_PS: {0} has no texture or no canvas; size not set", sceneObject()->name());
        return;
    }
    const float tw = float(tex->width()), th = float(tex->height());
    const float s = canvas->scaleFactor();
    const float H = float(engine::Screen::height());
    // Both divisors may be 0 (an empty texture, a canvas not laid out yet).
    const float height = th != 0 && s != 0 ? H / s * th / 1180.0f : NAN;
    // Follows from the height to keep the aspect. With a screen height of 1080, scale 1.5 and a
    // 1180x590 texture, the height is 720 * 590 / 1180 = 360 and the width 720.
    const float width = th != 0 ? height * tw / th : NAN;
    // The NAN chosen for a zero divisor ends up here, so one test covers both divisors and any
    // overflow.
    if (!std::isfinite(height) || !std::isfinite(width)) {
        Log::Error("RT_PS: size of {0} is not finite (texture {1}x{2}, scale {3}); size not set",
                   sceneObject()->name(), int32_t(tw), int32_t(th), s);
        return;
    }
    rt->sizeDelta = engine::Vector2{width, height};
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterReadTexts) {
    using namespace BF;
    rt::Class<RT_PS::Data>(m, "BF.RT_PS.Data")
        .Field("position", &RT_PS::Data::position)
        .Field("anchorMin", &RT_PS::Data::anchorMin)
        .Field("anchorMax", &RT_PS::Data::anchorMax)
        .Field("pivot", &RT_PS::Data::pivot);
    engine::ComponentClass<ReadText>(m, "BF.ReadText")
        .Base<engine::Text>()
        .Field("assetPath", &ReadText::assetPath);
    // text is overloaded, so the casts pick the getter and the setter. Assigning the property
    // applies the layout, not just the string.
    engine::ComponentClass<RT_PS>(m, "BF.RT_PS")
        .Base<engine::Behaviour>()
        .Field("assetPath", &RT_PS::assetPath)
        .Property("text", static_cast<const std::string& (RT_PS::*)() const>(&RT_PS::text),
                  static_cast<void (RT_PS::*)(const std::string&)>(&RT_PS::text));
}
