// Rich-text layout: arbitrary markup parsed, broken into lines, placed and
// meshed at three widths with the fixed font and fake sprites whose sizes
// come from the input (0 included). Layout ends (libFuzzer's timeout is the
// hang check), lines stay within the cap and no vertex is NaN. The label's
// draws are then stepped with frame times from the input (an emoticon "01"
// with frames and delays from the input as well), and stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/SymbolText.h"

using fuzz::Check;

namespace {

class Sprite final : public ZEL::ISprite {
public:
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    engine::Sprite* Get() const override { return nullptr; }
    int32_t w = 0, h = 0;
    long refs = 0;
};

struct Fakes {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::Font* font = engine::Font::CreateFixed("Fixed");
    std::shared_ptr<Sprite> gold = std::make_shared<Sprite>();
    std::shared_ptr<Sprite> flat = std::make_shared<Sprite>();
    std::shared_ptr<BF::Cartoon> face = std::make_shared<BF::Cartoon>();
    Fakes() {
        engine::EngineLog::SetConsole(false);
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            if (n == "gold") return gold;
            if (n == "flat") return flat;
            return nullptr;
        };
        face->name = "01";
        face->width = face->height = 16;
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) -> std::shared_ptr<BF::Cartoon> {
            return n == "01" ? face : nullptr;
        };
        ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fakes* fakes = new Fakes;
    if (size < 3) return 0;
    fakes->gold->w = data[0];
    fakes->gold->h = data[1] * 8;
    fakes->flat->w = 0;
    fakes->flat->h = data[2] % 4;
    const std::string markup(reinterpret_cast<const char*>(data + 3), size - 3);
    // Frame delays and frame times from the first bytes: 0, negative, NaN and huge among them.
    static const float kTimes[8] = {0.0f, -1.0f, std::nanf(""), 10.0f, 0.016f, 0.1f, 1e30f, 0.05f};
    fakes->face->frames.clear();
    for (size_t i = 0; i < size_t(data[0] % 5); ++i)
        fakes->face->frames.push_back({i % 2 ? fakes->gold : nullptr, kTimes[(data[1] + i) % 8]});
    for (float width : {30.0f, 200.0f, 800.0f}) {
        ZEL::SymbolText label;
        label.font = fakes->font;
        label.fontSize = 20;
        label.size = {width, 120};
        label.alignment = engine::TextAnchor(data[2] % 9);
        label.m_SegmentElement = (data[2] & 16) ? "Default" : "";
        label.text(markup);
        Check(label.Rebuild());
        Check(label.mLines.size() <= ZEL::Line::kMaxLines);
        for (int frame = 0; frame < 4; ++frame) {
            for (const auto& d : label.m_UsedDraws) {
                auto* o = dynamic_cast<const ZEL::DrawObject*>(d.get());
                if (!o) continue;
                for (const auto& v : o->vertices())
                    Check(std::isfinite(v.position.x) && std::isfinite(v.position.y));
                if (auto* e = dynamic_cast<const ZEL::EffectDrawObjec*>(o))
                    Check(std::isfinite(e->rendererAlpha()) && std::isfinite(e->rectOffset().x) &&
                          std::isfinite(e->rectOffset().y));
            }
            const float dt = kTimes[(data[2] + frame) % 8];
            fakes->clock.Advance(std::isfinite(dt) && dt > 0 && dt < 100 ? dt : 0.0);
            label.UpdateSelf(dt);
            engine::CanvasUpdateRegistry::PerformUpdate();
        }
    }
    Check(fakes->gold->refs == 0 && fakes->flat->refs == 0);
    return 0;
}
