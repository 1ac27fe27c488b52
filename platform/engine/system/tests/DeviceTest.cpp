/*
 * Checks layer names and masks, the screen's drawing and display sizes, the device facts and the
 * stored language names. All but the language names live in static state that outlasts a test, so
 * the cases that change it put it back at their end, and the screen and device cases also reset
 * before they begin. Their checks use EXPECT, which carries on after a failure, so the closing
 * reset still runs.
 */
#include <gtest/gtest.h>

#include "engine/objects/LayerMask.h"
#include "engine/system/Screen.h"
#include "engine/system/SystemInfo.h"

namespace {

using namespace engine;

TEST(LayerMask, NamesAndMasks) {
    LayerMask::SetLayerName(8, "Building");
    EXPECT_EQ(LayerMask::NameToLayer("Building"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);  // unnamed layers do not match the empty name
    EXPECT_EQ(LayerMask::LayerToName(8), "Building");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    // Layer n owns bit n: Default is layer 0 and gives 1, Building is layer 8 and gives 256, and
    // the unknown Nope adds nothing, so the mask is 257.
    EXPECT_EQ(LayerMask::GetMask({"Default", "Building", "Nope"}), 1 | (1 << 8));
    LayerMask::ResetNames();
    EXPECT_EQ(LayerMask::NameToLayer("Building"), -1);
}

TEST(Screen, SizeSafeAreaAndCutouts) {
    Screen::Reset();
    Screen::SetResolution(1080, 2400);
    // Until a safe area is set it covers the whole drawing size.
    EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1080, 2400));
    Screen::safeArea(Rect(0, 80, 1080, 2240));
    Screen::cutouts({Rect(500, 2340, 80, 60)});
    Screen::SetResolution(540, 1200);  // an own safe area is kept
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::safeArea(), Rect(0, 80, 1080, 2240));
    EXPECT_EQ(Screen::cutouts().size(), 1u);
    Screen::orientation(ScreenOrientation::Portrait);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    Screen::Reset();
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_TRUE(Screen::cutouts().empty());
}

TEST(Screen, DisplayResolutionBesideTheDrawingSize) {
    Screen::Reset();
    Screen::currentResolution({2400, 1080, 120});
    Screen::SetResolution(1920, 864);  // the drawing size only
    EXPECT_EQ(Screen::currentResolution().width, 2400);
    EXPECT_EQ(Screen::currentResolution().height, 1080);
    EXPECT_EQ(Screen::width(), 1920);
    Screen::currentResolution({0, 1080, 60});  // refused
    EXPECT_EQ(Screen::currentResolution().width, 2400);
    Screen::Reset();
    EXPECT_EQ(Screen::currentResolution().width, 1280);
}

TEST(SystemInfo, MachineFactsAndOverrides) {
    SystemInfo::Reset();
    // The real values differ from machine to machine, so only their presence is checked.
    EXPECT_GT(SystemInfo::processorCount(), 0);
    EXPECT_GT(SystemInfo::systemMemorySize(), 0);
    EXPECT_FALSE(SystemInfo::deviceModel().empty());

    SystemFacts f;
    f.deviceModel = "MuMu X";
    f.systemLanguage = SystemLanguage::Korean;
    f.processorFrequency = 2800;
    // Facts not set in f become the SystemFacts defaults, such as a processorCount of 0.
    SystemInfo::Override(f);
    EXPECT_EQ(SystemInfo::deviceModel(), "MuMu X");
    // Indonesian is pinned to 20, so Italian is 21, Japanese 22 and Korean 23.
    EXPECT_EQ(static_cast<int>(SystemInfo::systemLanguage()), 23);
    EXPECT_EQ(SystemInfo::processorFrequency(), 2800);
    SystemInfo::Reset();

    // For Chinese the region or the script picks the variant, and a .UTF-8 suffix makes no
    // difference.
    const std::pair<const char*, SystemLanguage> locales[] = {
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified}, {"zh_TW", SystemLanguage::ChineseTraditional},
        {"zh-Hant-HK", SystemLanguage::ChineseTraditional}, {"en_US.UTF-8", SystemLanguage::English},
        {"ja", SystemLanguage::Japanese},                   {"C", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
    };
    for (auto [loc, lang] : locales) EXPECT_EQ(SystemInfo::LanguageOfLocale(loc), lang) << loc;
}

}  // namespace

// Stored names are the enumerators' own and read back to the same number.
TEST(SystemInfo, LanguageNamesReadBack) {
    const std::pair<int, const char*> names[] = {
        {0, "Afrikaans"},  {6, "Chinese"},           {10, "English"},           {14, "French"},
        {18, "Hungarian"}, {31, "SerboCroatian"},    {39, "Vietnamese"},        {40, "ChineseSimplified"},
        {41, "ChineseTraditional"}, {42, "Unknown"},
    };
    for (auto [code, name] : names) {
        EXPECT_STREQ(SystemLanguageName(static_cast<SystemLanguage>(code)), name);
        SystemLanguage back{};
        EXPECT_TRUE(TryParseSystemLanguage(name, back)) << name;
        EXPECT_EQ(static_cast<int>(back), code);
    }
    // The table above pins sample numbers; this loop reads back all 43, so no two languages can
    // share a name.
    for (int code = 0; code <= 42; ++code) {
        SystemLanguage back{};
        ASSERT_TRUE(TryParseSystemLanguage(SystemLanguageName(static_cast<SystemLanguage>(code)), back));
        EXPECT_EQ(static_cast<int>(back), code);
    }
    EXPECT_EQ(SystemLanguageName(static_cast<SystemLanguage>(43)), nullptr);
    EXPECT_EQ(SystemLanguageName(static_cast<SystemLanguage>(-1)), nullptr);
    // Starts at a value other than the enum's zero, so a failed parse that wrote a default would
    // show.
    SystemLanguage untouched = SystemLanguage::Korean;
    // Matching is exact: wrong case, a trailing space or newline, and a number as text are all
    // refused.
    for (const char* bad : {"", "english", "ChineseTraditional ", "41", "Unknown\n"}) {
        EXPECT_FALSE(TryParseSystemLanguage(bad, untouched)) << bad;
        EXPECT_EQ(untouched, SystemLanguage::Korean);
    }
}
