// Rich-text layout: arbitrary markup parsed, broken into lines, placed and
// meshed at three widths with the fixed font and fake sprites whose sizes
// come from the input (0 included). Layout ends (libFuzzer's timeout is the
// hang check), lines stay within the cap and no vertex is NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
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
    Fakes() {
        engine::EngineLog::SetConsole(false);
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            if (n == "gold") return gold;
            if (n == "flat") return flat;
            return nullptr;
        };
        ZEL::Tools::s_get_cartoon = [](const std::string&) -> std::shared_ptr<BF::Cartoon> {
            return nullptr;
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
        for (const auto& d : label.m_UsedDraws) {
            auto* o = dynamic_cast<const ZEL::DrawObject*>(d.get());
            if (!o) continue;
            for (const auto& v : o->vertices())
                Check(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        }
    }
    Check(fakes->gold->refs == 0 && fakes->flat->refs == 0);
    return 0;
}
