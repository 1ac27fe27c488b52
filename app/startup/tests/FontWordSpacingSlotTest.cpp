// The start sequence's font spacing slot is filled with the table loader,
// so the table loads with the shaders and the main scene.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "app/startup/start/StartSlots.h"
#include "uiinput/richtext/FontWordSpacing.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextEx.h"

namespace {

class FontWordSpacingSlot : public enginetest::EngineTest {
protected:
    ~FontWordSpacingSlot() override {
        BF::FontWordSpacing::Release();
        BF::FontWordSpacing::loader() = saved_;
        BF::TextEx::WorldSpacingByFont = nullptr;
        ZEL::SymbolText::WorldSpacingByFont = nullptr;
    }
    BF::FontWordSpacing::Loader saved_ = BF::FontWordSpacing::loader();
};

TEST_F(FontWordSpacingSlot, TheSlotLoadsTheTableByItsAssetName) {
    BF::StartSlots::UseFontWordSpacing();  // other tests may have emptied the slots
    ASSERT_TRUE(BF::StartSlots::fontWordSpacingInit);
    std::string requested;
    BF::FontWordSpacing::loader() = [&](const std::string& name, BF::AssetEnd end) {
        requested = name;
        end(nullptr);  // missing: logged, the sequence goes on
    };
    int ends = 0;
    BF::StartSlots::fontWordSpacingInit([&] { ++ends; });
    EXPECT_EQ(requested, "FontWordSpacing");
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(BF::TextEx::WorldSpacingByFont);
}

}  // namespace
