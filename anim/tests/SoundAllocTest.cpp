// Warm frames of UI sounds through the pool take no heap memory. This
// program counts the calls of the global operator new
// (bench/support/AllocCounter.cpp).
#include "SoundFixture.h"
#include "bench/support/AllocCounter.h"

namespace {

using soundtest::ClipAsset;
using soundtest::SoundTest;

TEST_F(SoundTest, WarmFramesOfUISoundsTakeNoHeapMemory) {
    if (!benchsupport::kCountsAllocs) GTEST_SKIP() << "a sanitizer brings its own allocator";
    // One loaded 0.2 s clip that every request gets back at the end of its frame.
    assets.push_back(std::make_unique<ClipAsset>(
        "Assets/Bale/click.mp3",
        engine::AudioClip::Create("click", {1, 1000, 200, engine::AudioFormat::Pcm16, 16})));
    ClipAsset* clip = assets.back().get();
    clip->done = true;
    std::vector<BF::AssetEnd> ends;
    ends.reserve(64);
    BF::AutoAudioClip::loader = [&ends, clip](const std::string&, BF::AssetEnd end) -> BF::IAsset* {
        ends.push_back(std::move(end));
        return clip;
    };
    MakeSound();
    // 1,000 sounds a second at 60 frames a second, as the UI can ask for them.
    auto frame = [&](int n) {
        for (int i = 0; i < (n % 3 == 0 ? 16 : 17); ++i) sound->PlayOnceSound("click");
        for (auto& end : ends) end(clip);
        ends.clear();
        Step(1.0 / 60);
    };
    int n = 0;
    for (; n < 120; ++n) frame(n);
    const long before = benchsupport::g_allocs.load();
    for (; n < 240; ++n) frame(n);
    EXPECT_EQ(benchsupport::g_allocs.load() - before, 0);
    EXPECT_GT(engine::AudioSource::PlayLog().size(), 1000u) << "the sounds were played";
    sound->Destroy();  // the bindings give the clip back while it lives
    sound.reset();
}

}  // namespace
