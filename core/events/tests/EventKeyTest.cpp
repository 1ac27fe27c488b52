#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/events/EventKey.h"
#include "core/events/EventSet.h"
#include "core/events/PanelEvent.h"

using BF::EventKey;
using BF::PanelEvent;

// Keys are built from a hash of our own, so it must not change between
// builds or platforms: these values are FNV-1a over UTF-16LE.
TEST(EventKey, HashIsStable) {
    struct Case {
        const char* name;
        uint32_t hash;
    };
    const std::vector<Case> cases = {
        {"", 2166136261u},
        {"UILoginPanel", 582239508u},
        {"UIDialogPanel", 4203468903u},
        {"\xE9\x9D\xA2\xE6\x9D\xBF", 2528517028u},  // two characters outside Latin-1
        // A surrogate pair, then a bad byte that counts as U+FFFD.
        {"a\xF0\x9F\x98\x80z", 2832866989u},
        {"a\xFFz", 51906022u},
    };
    for (const auto& c : cases) EXPECT_EQ(EventKey::Hash(c.name), c.hash) << c.name;
    // Each maximal ill-formed run is one U+FFFD: a sequence cut short, and an
    // encoded surrogate (three).
    const std::string bad = "\xEF\xBF\xBD";
    EXPECT_EQ(EventKey::Hash("a\xF0\x9F"), EventKey::Hash("a" + bad));
    EXPECT_EQ(EventKey::Hash("\xED\xA0\x80z"), EventKey::Hash(bad + bad + bad + "z"));
    EXPECT_EQ(EventKey::Hash("\xC0\xAF"), EventKey::Hash(bad + bad));  // overlong
}

TEST(EventKey, OpenAndCloseKeys) {
    for (const char* name : {"UILoginPanel", "UIDialogPanel"}) {
        const uint64_t open = EventKey::Create(PanelEvent::Open, name);
        const uint64_t close = EventKey::Create(PanelEvent::Close, name);
        EXPECT_EQ(open, EventKey::Hash(name));
        EXPECT_EQ(close - open, 68719476736u) << name;
    }
    // A hash with its top bit set stays in bits 0-31.
    EXPECT_EQ(EventKey::Create(PanelEvent::Close, "UIDialogPanel"), 0x10FA8BD867u);
}

namespace {
struct FakePanel : BF::IPanelEventSource {
    std::string_view eventType() const override { return "UIShopPanel"; }
    // Stands in for the UI framework's panel: only passed on and compared.
    BF::UIPanelBase* eventPanel() override { return reinterpret_cast<BF::UIPanelBase*>(this); }
};
}  // namespace

TEST(EventKey, PanelEventsCarryThePanel) {
    BF::EventSet bus;
    FakePanel panel;
    std::vector<BF::UIPanelBase*> opened;
    int closed = 0;
    bus.E().Subscribe<BF::UIPanelBase*>(EventKey::Create(PanelEvent::Open, "UIShopPanel"),
                                        [&](BF::UIPanelBase* p) { opened.push_back(p); });
    bus.E().Subscribe(EventKey::Create(PanelEvent::Close, "UIShopPanel"), [&] { ++closed; });
    BF::FirePanelEvent(bus.E(), PanelEvent::Open, panel);
    BF::FirePanelEvent(bus.E(), PanelEvent::Close, "UIShopPanel", panel.eventPanel());
    EXPECT_EQ(opened, std::vector<BF::UIPanelBase*>{panel.eventPanel()});
    EXPECT_EQ(closed, 1);
}
