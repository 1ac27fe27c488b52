// Texture alpha masks: bit order, coordinate truncation, the picture of a
// mask, short masks from outside and the asset as a stored data asset.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/content/ScriptableObject.h"
#include "engine/render/Texture.h"
#include "tilerender/TextureAlphaAsset.h"
#include "tilerender/TextureAlphaMask.h"

namespace {

using BF::TextureAlphaMask;

// The array gets exactly the bytes given, and their number is not checked against w * h. The
// short-mask test relies on that to build a mask with too few bits.
TextureAlphaMask Mask(int w, int h, std::vector<uint8_t> bytes) {
    TextureAlphaMask m;
    m.width = int16_t(w);
    m.height = int16_t(h);
    m.mask = rt::ArrayOf<uint8_t>::New(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) m.mask.Set(i, bytes[i]);
    return m;
}

class AlphaMasks : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
};

TEST_F(AlphaMasks, BitsAndCoordinates) {
    // 10 by 2, only bit 0 (pixel (0, 0)) and pixel (9, 1) = bit 19 set.
    TextureAlphaMask wide = Mask(10, 2, {0x01, 0x00, 0x08});
    struct Case {
        float u, v;
        bool transparent;
    };
    const Case cases[] = {
        {0, 0, false},         // bit 0 of byte 0
        {1.0f, 0.5f, true},    // x equals the width
        {-0.15f, 0, true},     // x = -1
        {-0.05f, 0, false},    // truncates toward zero: column 0
        {0.1f, 0, true},       // pixel (1, 0) clear
        {0.95f, 0.5f, false},  // pixel (9, 1)
        {0.95f, 1.0f, true},   // y equals the height
        {0, -0.6f, true},
    };
    // The bit index is y * width + x, lowest bit first within a byte. (0.95, 0.5) on 10 by 2 gives
    // x = 9 and y = 1, so bit 19: byte 2, bit 3, the 0x08. A v of -0.6 gives -1.2, which truncates
    // to row -1 and lies outside.
    for (const Case& c : cases) EXPECT_EQ(wide.isAlpha0UV(c.u, c.v), c.transparent) << c.u << "," << c.v;
    // C++ leaves the conversion of NaN to an integer undefined, so NaN needs a definite answer of
    // its own: transparent, like a point outside.
    EXPECT_TRUE(wide.isAlpha0UV(std::numeric_limits<float>::quiet_NaN(), 0));

    // 3 by 3: pixel (2, 2) is bit 8, the lowest bit of the second byte.
    TextureAlphaMask small = Mask(3, 3, {0x00, 0x01});
    // Rows are not padded to whole bytes: row 2 starts at bit 6 and runs on into the second byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(small.isAlpha0(x, y), !(x == 2 && y == 2)) << x << "," << y;
    // Points outside the picture are ordinary input and must not be logged.
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(AlphaMasks, AShortMaskReadsTheRestAsTransparentAndSaysSoOnce) {
    TextureAlphaMask m = Mask(4, 4, {0xFF});  // 16 pixels, 8 bits given
    // (3, 1) is bit 7, the last one given. (0, 2) is bit 8 and (0.9, 0.9) is pixel (3, 3), bit 15;
    // both lie past the array, yet the two reads leave one log line.
    EXPECT_FALSE(m.isAlpha0(3, 1));
    EXPECT_TRUE(m.isAlpha0(0, 2));
    EXPECT_TRUE(m.isAlpha0UV(0.9f, 0.9f));
    EXPECT_EQ(log.Errors("TextureAlphaMask: 1 bytes"), 1u);
    TextureAlphaMask none;
    none.width = 2;
    none.height = 2;
    EXPECT_TRUE(none.isAlpha0(1, 1));
    EXPECT_EQ(log.Errors("TextureAlphaMask: 0 bytes"), 1u);
}

TEST_F(AlphaMasks, CreateDrawsSetBitsHalfTransparentRed) {
    TextureAlphaMask m = Mask(3, 2, {0b100001});  // (0, 0) and (2, 1)
    engine::Texture2D* t = m.Create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->format(), engine::TextureFormat::ARGB32);
    // The expected bytes come from Color32's own conversion, so the test does not fix how an alpha
    // of 0.5 rounds.
    const engine::Color32 red(engine::Color(1, 0, 0, 0.5f));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Mask row y is texture row y, with no flip.
            engine::Color32 p = t->GetPixel32(x, y);
            bool set = (x == 0 && y == 0) || (x == 2 && y == 1);
            engine::Color32 want = set ? red : engine::Color32(0, 0, 0, 0);
            EXPECT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b && p.a == want.a) << x << "," << y;
        }
    TextureAlphaMask empty;
    EXPECT_EQ(empty.Create(), nullptr);
}

TEST_F(AlphaMasks, TheAssetLoadsFromItsStoredForm) {
    auto* a = dynamic_cast<BF::TextureAlphaAsset*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.TextureAlphaAsset", "fields": {"alphaMask": {"width": 3, "height": 3, "mask": [0, 1]}}})",
        "mask.asset", "mask"));
    ASSERT_NE(a, nullptr);
    int w = 0, h = 0;
    a->GetSize(w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(a->alphaMask.isAlpha0(2, 2));
    engine::Bounds b = a->GetBounds();
    // Extents are half sizes, hence the doubling: 3 pixels make 0.03, and the depth is 0.01.
    EXPECT_FLOAT_EQ(b.extents.x * 2, 0.03f);
    EXPECT_FLOAT_EQ(b.extents.z * 2, 0.01f);
}

}  // namespace
