// The audio source model: play position on the frame clock, the end of a
// clip, loops, and the play log.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::AudioSource;
using Kind = AudioSource::LogEntry::Kind;

class AudioSourceTest : public enginetest::EngineTest {
protected:
    AudioSourceTest() {
        AudioSource::ClearPlayLog();
        clip = engine::AudioClip::Create("hit", {1, 8000, 8000, engine::AudioFormat::Pcm16, 16});  // 1 s
        source = engine::SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    }
    std::string LogText() const {
        std::string s;
        for (const auto& e : AudioSource::PlayLog()) {
            s += s.empty() ? "" : ", ";
            s += e.kind == Kind::Play ? "play " : e.kind == Kind::Stop ? "stop " : "shot ";
            s += e.clip;
        }
        return s;
    }
    engine::AudioClip* clip = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, AClipPlaysForItsLengthAndLoopsWrap) {
    source->Play();  // no clip: nothing
    EXPECT_FALSE(source->isPlaying());
    source->clip = clip;
    source->Play();
    for (int i = 0; i < 3; ++i) {
        Frame(0.25);
        EXPECT_TRUE(source->isPlaying());
    }
    EXPECT_FLOAT_EQ(source->time(), 0.75f);
    Frame(0.25);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(LogText(), "play hit");

    source->loop = true;
    source->Play();
    for (int i = 0; i < 5; ++i) Frame(0.25);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->time(), 0.25f);
    source->Stop();
    source->Stop();  // already stopped: not logged again
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(LogText(), "play hit, play hit, stop hit");
}

TEST_F(AudioSourceTest, OnlyAnActiveSourcePlaysAndDeactivatingStopsIt) {
    source->clip = clip;
    source->sceneObject()->SetActive(false);
    source->Play();
    source->PlayOneShot(clip);
    EXPECT_FALSE(source->isPlaying());
    source->sceneObject()->SetActive(true);
    source->Play();
    source->PlayOneShot(clip);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    source->enabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(LogText(), "play hit, shot hit");
    // A source made with a clip and playOnAwake starts by itself.
    auto* go = engine::SceneObject::Create("Auto");
    go->SetActive(false);
    auto* autoSource = go->AddComponent<AudioSource>();
    autoSource->clip = clip;
    go->SetActive(true);
    EXPECT_TRUE(autoSource->isPlaying());
}

}  // namespace
