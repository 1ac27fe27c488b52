// The audio source model: play position on the frame clock, the end of a
// clip, loops, and the play log.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::AudioSource;
using Kind = AudioSource::LogEntry::Kind;

// Gives each test an empty log, a clip of known length and a source without a clip. The log is
// static and outlives a test, so it must be cleared here or the entries of earlier tests would
// show up in LogText.
class AudioSourceTest : public enginetest::EngineTest {
protected:
    AudioSourceTest() {
        AudioSource::ClearPlayLog();
        // 8000 samples at 8000 per second make length() exactly 1, so frame times in the tests
        // read as fractions of the clip.
        clip = engine::AudioClip::Create("hit", {1, 8000, 8000, engine::AudioFormat::Pcm16, 16});  // 1 s
        source = engine::SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    }
    // Flattens the log to kinds and clip names, oldest first, such as "play hit, stop hit", so one
    // comparison checks content, order and count together.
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
        // Quarters add up exactly in binary floating point, so the end falls on the fourth frame
        // without rounding.
        Frame(0.25);
        EXPECT_TRUE(source->isPlaying());
    }
    EXPECT_FLOAT_EQ(source->time(), 0.75f);
    // The position reaches 1.0, which is no longer below the length, so Update ends the play.
    Frame(0.25);
    EXPECT_FALSE(source->isPlaying());
    // Running out is not logged, so there is no "stop" entry.
    EXPECT_EQ(LogText(), "play hit");

    source->loop = true;
    source->Play();
    // Five quarters are 1.25 s: the fourth frame wraps to 0 and the fifth leaves 0.25.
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
    // Both calls return before they log, which the log text further down confirms: it holds only
    // the later pair.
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
    // Disabling goes through OnDisable, which clears the state without a "stop" entry.
    source->enabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(LogText(), "play hit, shot hit");
    // A source made with a clip and playOnAwake starts by itself.
    auto* go = engine::SceneObject::Create("Auto");
    // Deactivated before the component is added, so Awake waits for SetActive(true) and finds the
    // clip already set.
    go->SetActive(false);
    auto* autoSource = go->AddComponent<AudioSource>();
    autoSource->clip = clip;
    go->SetActive(true);
    EXPECT_TRUE(autoSource->isPlaying());
}

TEST_F(AudioSourceTest, EnablingDoesNotRestartAndALostClipEndsThePlay) {
    source->clip = clip;
    source->Play();
    Frame(0.5);
    source->enabled(false);
    EXPECT_FALSE(source->isPlaying());
    source->enabled(true);
    // A frame after enabling shows that the position stays at 0 as well, not just the flag.
    Frame(0.5);
    EXPECT_FALSE(source->isPlaying()) << "enabling restarted the clip";
    EXPECT_FLOAT_EQ(source->time(), 0.0f);

    source->Play();
    source->sceneObject()->SetActive(false);
    source->sceneObject()->SetActive(true);
    EXPECT_FALSE(source->isPlaying());

    // A clip destroyed from outside: the source no longer plays, never reads it.
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    engine::Object::DestroyImmediate(clip);
    // False at once, before a frame has run, because isPlaying looks at the clip handle itself;
    // the frame after it lets Update clear the state.
    EXPECT_FALSE(source->isPlaying());
    Frame(0.1);
    EXPECT_FALSE(source->isPlaying());
    source->Play();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ALoopNeverEndsAndOneSecondPlaysOneSecond) {
    source->clip = clip;
    source->loop = true;
    source->Play();
    for (int i = 0; i < 100; ++i) {
        // 0.37 does not divide the length, so the wraps land at varying positions: the third frame
        // reaches 1.11 and goes on at about 0.11.
        Frame(0.37);
        ASSERT_TRUE(source->isPlaying()) << "frame " << i;
        ASSERT_LT(source->time(), 1.0f);
    }
    source->loop = false;
    source->Play();
    // Stops one millisecond short of the end, and the next frame supplies that millisecond.
    Frame(0.999);
    EXPECT_TRUE(source->isPlaying());
    Frame(0.001);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, LogEntriesCarryTimeVolumeMuteLoopAndEvent) {
    // Moves the clock away from 0 so that a time left at its default would fail the checks below.
    Frame(2.0);
    source->clip = clip;
    source->volume = 0.5f;
    source->mute = true;
    source->loop = true;
    source->Play();
    source->PlayOneShot(clip, 0.5f);
    auto* go = engine::SceneObject::Create("Auto");
    go->SetActive(false);
    auto* autoSource = go->AddComponent<AudioSource>();
    autoSource->clip = clip;
    go->SetActive(true);
    const auto& log = AudioSource::PlayLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FLOAT_EQ(log[0].time, engine::Time::unscaledTime());
    EXPECT_GT(log[0].time, 1.9f);
    EXPECT_FLOAT_EQ(log[0].volume, 0.5f);
    EXPECT_TRUE(log[0].mute);
    EXPECT_TRUE(log[0].loop);
    EXPECT_EQ(log[0].event, AudioSource::LogEntry::Event::Call);
    // The source's volume times the scale: 0.5 * 0.5.
    EXPECT_FLOAT_EQ(log[1].volume, 0.25f);
    EXPECT_EQ(log[2].event, AudioSource::LogEntry::Event::Awake);
    // The second source has its own fields, so the mute set on the first does not show here.
    EXPECT_FALSE(log[2].mute);
}

TEST_F(AudioSourceTest, ListenersAreCountedAndASecondIsReported) {
    EXPECT_EQ(engine::AudioListener::activeCount(), 0);
    auto* first = engine::SceneObject::Create("Ear")->AddComponent<engine::AudioListener>();
    EXPECT_EQ(engine::AudioListener::activeCount(), 1);
    EXPECT_EQ(engine::AudioListener::current(), first);
    EXPECT_EQ(reports.size(), 0u);
    auto* second = engine::SceneObject::Create("Ear2")->AddComponent<engine::AudioListener>();
    EXPECT_EQ(engine::AudioListener::activeCount(), 2);
    // The first listener raised no report; the one here comes from the second.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("2 audio listeners"), std::string::npos);
    // Destroying the object takes its listener off the list, and the second becomes current
    // without being enabled again.
    engine::Object::DestroyImmediate(first->sceneObject());
    EXPECT_EQ(engine::AudioListener::activeCount(), 1);
    EXPECT_EQ(engine::AudioListener::current(), second);
    second->sceneObject()->SetActive(false);
    EXPECT_EQ(engine::AudioListener::activeCount(), 0);
    EXPECT_EQ(engine::AudioListener::current(), nullptr);
}

}  // namespace
