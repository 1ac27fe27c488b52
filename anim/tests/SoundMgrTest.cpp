// The sound manager over a fake clip loader: ids, stops before delivery,
// music switching and fades, click sounds, name completion, timed loops and
// the pool.
#include "SoundFixture.h"

#include <stdexcept>

#include "anim/OnClickSound.h"
#include "engine/ui/controls/Button.h"

namespace {

using soundtest::SoundTest;

// Drives the sound manager through whole frames and checks what was played, which sources exist
// and where each one is kept. A request first waits in the fixture until Deliver completes its
// load, while a name that is not registered comes back without a clip during the next Step. Each
// Step advances the audio sources, then the timers and last the manager's Update, which returns
// stopped sources to the pool. The order of Deliver and Step in a test is therefore part of what
// it checks. Clips last one second unless the test sets a length before asking for them.
TEST_F(SoundTest, PlayHandsOutIdsFromOneAndStopBeforeDeliveryTakesNoSource) {
    MakeSound();
    EXPECT_EQ(sound->Play(""), 0);
    EXPECT_TRUE(requested.empty());
    // The empty play above used up no id, so the first real one gets 1 and 0 can stand for nothing
    // played.
    EXPECT_EQ(sound->Play("hit"), 1);
    EXPECT_EQ(sound->Play("hit"), 2);
    sound->Stop(0);  // the empty play: nothing to stop
    // Requests count as playing from the call on, before any clip has arrived.
    EXPECT_EQ(sound->PlayingsCount(), 2u);
    // Id 1 has no source yet, so this can only cancel the request. Its load still completes in
    // Deliver and must then be ignored.
    sound->Stop(1);
    Deliver();
    Step();
    EXPECT_EQ(Heard(), "play hit") << "only the second one-shot plays";
    ASSERT_EQ(AllSources().size(), 1u);
    sound->Stop(2);
    EXPECT_FALSE(AllSources()[0]->isPlaying());
    // Stop pools the source at once, without waiting for an Update.
    ASSERT_EQ(sound->Pools.size(), 1u);
    ExpectPoolSound();
    // A second stop of the same id must not pool the source again, or two later sounds would share
    // it.
    sound->Stop(2);  // unknown now
    EXPECT_EQ(sound->Pools.size(), 1u);
}

TEST_F(SoundTest, AOneShotEndsByItselfAndIsPooledAtFullVolume) {
    MakeSound();
    // This volume applies to PlayOnceSound but not to Play, which is what makes a leftover value
    // audible on the reused source.
    sound->uiClickVoume = 0.3f;
    sound->PlayOnceSound("click");
    Deliver();
    ASSERT_EQ(engine::AudioSource::PlayLog().size(), 1u);
    EXPECT_FLOAT_EQ(engine::AudioSource::PlayLog()[0].volume, 0.3f);
    // Eleven frames of 0.1 s make 1.1 s, just past the end of a one-second clip.
    for (int i = 0; i < 11; ++i) Step();
    ASSERT_EQ(sound->Pools.size(), 1u);
    const int32_t id = sound->Play("hit");
    Deliver();
    // The pooled source is taken when the clip arrives.
    EXPECT_EQ(sound->Pools.size(), 0u);
    ASSERT_EQ(engine::AudioSource::PlayLog().size(), 2u);
    EXPECT_FLOAT_EQ(engine::AudioSource::PlayLog()[1].volume, 1.0f) << "the reused source kept the UI volume";
    for (int i = 0; i < 11; ++i) Step();
    EXPECT_EQ(sound->PlayingsCount(), 0u);
    EXPECT_EQ(sound->Pools.size(), 1u);
    // The source is already in the pool, so acting on this old id would add it a second time.
    sound->Stop(id);  // already ended
    EXPECT_EQ(sound->Pools.size(), 1u);
    ExpectPoolSound();
}

// Update pools the sources that stopped in the order they were given out and
// keeps the others listed in theirs; the pool hands them out in that order.
TEST_F(SoundTest, UpdatePoolsStoppedSourcesInOrderAndKeepsTheRest) {
    MakeSound();
    // Lengths are samples at 1000 per second, so 200 is 0.2 s. They are read when the clip is
    // requested and have to be set before the play.
    lengths["click"] = 200;
    lengths["ok"] = 500;
    for (const char* n : {"click", "ok", "hit", "click"}) sound->PlayOnceSound(n);
    Deliver();
    ASSERT_EQ(engine::AudioSource::PlayLog().size(), 4u);
    std::vector<int32_t> ids;
    // The log gives each source's id in the order of the plays: 0 is the first click, 1 is "ok", 2
    // is "hit" and 3 is the second click.
    for (const auto& e : engine::AudioSource::PlayLog()) ids.push_back(e.source);
    auto pooled = [&] {
        std::vector<int32_t> out;
        for (auto& h : sound->Pools) out.push_back(h ? h->GetInstanceID() : 0);
        return out;
    };
    ASSERT_EQ(sound->SourcesCount(), 4u);
    for (int i = 0; i < 3; ++i) Step();  // 0.3 s: both clicks are over
    // Sources 0 and 3 end in the same frame with two still playing between them, so this catches a
    // removal that skips or reorders its neighbours.
    EXPECT_EQ(pooled(), (std::vector<int32_t>{ids[0], ids[3]}));
    EXPECT_EQ(sound->SourcesCount(), 2u);
    for (int i = 0; i < 3; ++i) Step();  // 0.6 s: "ok" too
    EXPECT_EQ(pooled(), (std::vector<int32_t>{ids[0], ids[3], ids[1]}));
    EXPECT_EQ(sound->SourcesCount(), 1u);
    sound->PlayOnceSound("click");
    Deliver();
    EXPECT_EQ(engine::AudioSource::PlayLog().back().source, ids[0]) << "the first pooled is reused first";
    EXPECT_EQ(sound->SourcesCount(), 2u);
    for (int i = 0; i < 2; ++i) Step();  // 0.8 s: the new click is over, listed after "hit"
    // The pool works as a queue: source 0 was taken from the front and comes back behind 3 and 1.
    EXPECT_EQ(pooled(), (std::vector<int32_t>{ids[3], ids[1], ids[0]}));
    EXPECT_EQ(sound->SourcesCount(), 1u);
    for (int i = 0; i < 3; ++i) Step();  // 1.1 s: "hit" too
    EXPECT_EQ(pooled(), (std::vector<int32_t>{ids[3], ids[1], ids[0], ids[2]}));
    EXPECT_EQ(sound->SourcesCount(), 0u);
    ExpectPoolSound();
}

TEST_F(SoundTest, MusicSwitchesRemembersTheLastTrackAndKeepsNullApartFromEmpty) {
    MakeSound();
    // Asking for no music at the start creates no music source.
    sound->PlayBackage(std::nullopt);
    EXPECT_EQ(sound->curbackage, std::nullopt);
    EXPECT_EQ(sound->backage.get(), nullptr);

    sound->PlayBackage("town");
    // Asking again for the current track is ignored, even while it is still loading, so there is
    // one request and no restart.
    sound->PlayBackage("town");
    EXPECT_EQ(requested, std::vector<std::string>{"town"});
    Deliver();
    sound->PlayBackage("field");
    Deliver();
    sound->PlayLastBackage();
    Deliver();
    EXPECT_EQ(sound->curbackage, "town");
    // Going back swaps the two names, so another PlayLastBackage would return to "field".
    EXPECT_EQ(sound->lastbackage, "field");
    // The switches show no stop entries, only the plays.
    EXPECT_EQ(Heard(), "play town, play field, play town");
    // The pointer is kept because this one source serves the tracks to come. The checks below on
    // `music` rely on its not being replaced.
    engine::AudioSource* music = sound->backage.get();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loop);
    EXPECT_TRUE(music->isPlaying());

    // An empty name is a track of its own that means silence: it turns the source off and moves
    // "town" to the last track.
    sound->PlayBackage(std::string());
    EXPECT_EQ(sound->curbackage, std::string());
    EXPECT_EQ(sound->lastbackage, "town");
    EXPECT_FALSE(music->enabled());
    EXPECT_FALSE(music->isPlaying());
    sound->PlayBackage(std::nullopt);  // null differs from ""
    EXPECT_EQ(sound->curbackage, std::nullopt);
    EXPECT_EQ(sound->lastbackage, std::string());

    // Settings reach only an enabled music source.
    sound->isMusicEnable = false;
    // The source is disabled at this point, so the switch is not written to it and takes effect
    // with the next track.
    sound->OnMusicSetChange();
    EXPECT_FALSE(music->mute);
    sound->PlayBackage("rain");
    Deliver();
    EXPECT_TRUE(music->mute) << "a later track picks the switch up";
    sound->isMusicEnable = true;
    sound->musicVoume = 0.4f;
    sound->OnMusicSetChange();
    EXPECT_FALSE(music->mute);
    EXPECT_FLOAT_EQ(music->volume, 0.4f);
    EXPECT_EQ(sound->Pools.size(), 0u) << "the music source is never pooled";
}

TEST_F(SoundTest, AStopOrAnotherTrackSupersedesTheTrackStillLoadingEvenAMissingOne) {
    MakeSound();
    sound->PlayBackage("town");
    // The load of "town" cannot be called back, so its delivery has to notice that it is no longer
    // the wanted track.
    sound->PlayBackage(std::string());  // stopped while town loads
    Deliver();
    Step();
    engine::AudioSource* music = sound->backage.get();
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->isPlaying()) << "the stopped track started when it came";

    sound->PlayBackage("field");
    sound->PlayBackage("gone");  // not in the group: silence, next frame
    // This frame brings the empty result for "gone", and only afterwards does the clip of "field"
    // arrive. The older request must lose although it finishes last.
    Step();
    Deliver();
    Step();
    EXPECT_FALSE(music->isPlaying()) << "the track before the missing one started when it came";
    // A missing track still becomes the current one.
    EXPECT_EQ(sound->curbackage, "gone");

    sound->PlayBackage("lost");  // missing too, then a real one in the same frame
    sound->PlayBackage("rain");
    // The clip of "rain" arrives before the empty result of "lost", which comes in the Step below
    // and has to be dropped.
    Deliver();
    Step();
    EXPECT_TRUE(music->isPlaying()) << "the missing track's late silence stopped the next one";
    // Neither "town" nor "field" was heard, not even for a moment.
    EXPECT_EQ(Heard(), "play rain");
}

TEST_F(SoundTest, AFadeReachesTheMusicVolumeAndTheNextTrackStopsIt) {
    MakeSound();
    sound->musicVoume = 0.8f;
    sound->PlayBackage("town", 1.5f);
    Deliver();
    engine::AudioSource* music = sound->backage.get();
    ASSERT_NE(music, nullptr);
    // The fade begins at silence when the clip arrives, not when the track is asked for.
    EXPECT_FLOAT_EQ(music->volume, 0.0f);
    EXPECT_TRUE(sound->fading());
    // Half of the 1.5 s fade. Only bounds are checked, so the shape of the fade is left open.
    Step(0.75);
    EXPECT_GT(music->volume, 0.0f);
    EXPECT_LT(music->volume, 0.8f);
    // The two steps add up to exactly 1.5 s, and the fade has to be over in that frame.
    Step(0.75);
    EXPECT_FLOAT_EQ(music->volume, 0.8f);
    EXPECT_FALSE(sound->fading());

    sound->PlayBackage("field", 1.5f);
    Deliver();
    // A third of the fade has passed, so it is still running when the next track arrives.
    Step(0.5);
    const float partway = music->volume;
    sound->PlayBackage("rain");
    Deliver();
    EXPECT_FALSE(sound->fading());
    EXPECT_FLOAT_EQ(music->volume, 0.8f);
    // The old fade would be at 1.0 of 1.5 s here and would pull the volume below 0.8 if it were
    // still alive.
    Step(0.5);
    EXPECT_FLOAT_EQ(music->volume, 0.8f) << "the old fade still runs (was at " << partway << ")";

    // A settings change during a fade ends it with the new volume.
    sound->PlayBackage("town", 1.5f);
    Deliver();
    Step(0.3);
    sound->musicVoume = 0.5f;
    sound->OnMusicSetChange();
    // Only 0.6 s of the fade time has passed, so a fade still running would overwrite the 0.5 in
    // this frame.
    Step(0.3);
    EXPECT_FLOAT_EQ(music->volume, 0.5f);
}

TEST_F(SoundTest, AMusicSourceGoneBeforeItsClipIsLogged) {
    MakeSound();
    sound->PlayBackage("missing");  // delivered next frame without a clip
    EXPECT_EQ(log.Errors("Group:Bale name:missing.mp3 not find!"), 1u);
    // The music source exists as soon as the track is asked for, so it can be destroyed in the gap
    // before the delivery.
    engine::Object::DestroyImmediate(sound->backage.get()->sceneObject());
    Step();
    EXPECT_EQ(log.Errors("end load sound backage == null"), 1u);
    // The track name is kept although there was nothing left to play it on.
    EXPECT_EQ(sound->curbackage, "missing");
}

TEST_F(SoundTest, ClickSoundsFollowTheSwitchTheComponentAndTheButton) {
    MakeSound();
    int clicks = 0;
    // Counts the calls of the callback separately from the sounds, since the cases below expect it
    // even where no sound is requested.
    sound->OnClick = [&](BF::SoundMgr::ClickData&) { ++clicks; };
    auto* named = engine::SceneObject::CreateUI("Named");
    named->AddComponent<BF::OnClickSound>()->soundName = "ok";
    named->AddComponent<engine::Button>();
    auto* button = engine::SceneObject::CreateUI("Button");
    button->AddComponent<engine::Button>();
    auto* dead = engine::SceneObject::CreateUI("Off");
    dead->AddComponent<engine::Button>()->interactable(false);
    auto* silent = engine::SceneObject::CreateUI("Silent");
    silent->AddComponent<BF::OnClickSound>();
    auto* plain = engine::SceneObject::CreateUI("Plain");

    struct Case {
        engine::SceneObject* go;
        const char* requested;  // "" for none
        int clicks;
    } cases[] = {
        {named, "ok", 1}, {button, "click", 1}, {dead, "", 1},
        {silent, "", 1},  {plain, "", 1},       {nullptr, "", 0},
    };
    for (const Case& c : cases) {
        // The object cases share one manager, so both records are emptied to keep a request from
        // counting for the next row.
        requested.clear();
        clicks = 0;
        BF::SoundMgr::ClickData data{c.go, nullptr, true};
        EXPECT_TRUE(sound->OnClickEvent(data));
        EXPECT_TRUE(data.isOutValue);
        EXPECT_EQ(requested.empty() ? std::string() : requested[0], c.requested)
            << (c.go ? c.go->name() : "none");
        EXPECT_EQ(clicks, c.clicks) << (c.go ? c.go->name() : "none");
    }

    sound->isUIClickSound = false;
    requested.clear();
    clicks = 0;
    BF::SoundMgr::ClickData data{named, nullptr, true};
    sound->OnClickEvent(data);
    // The switch silences direct one-shots as well as sounds from clicks, so neither call may
    // reach the loader.
    sound->PlayOnceSound("ok");
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(clicks, 1) << "OnClick runs with the sounds off";

    sound->OnClick = [](BF::SoundMgr::ClickData&) { throw std::runtime_error("hot code failed"); };
    // The exception must not leave the manager: it is logged and the event still returns true.
    EXPECT_TRUE(sound->OnClickEvent(data));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "hot code failed"), 1u);
}

TEST_F(SoundTest, NamesAreCompletedOnlyWithoutAPoint) {
    MakeSound();
    struct Case {
        const char* name;
        const char* requested;  // "" for a miss
    } cases[] = {{"x", "x"}, {"x.ogg", "x"}, {"x.wav", ""}, {"打开界面", "打开界面"}, {"nothing", ""}};
    for (const Case& c : cases) {
        requested.clear();
        sound->PlayOnceSound(c.name);
        EXPECT_EQ(requested.empty() ? std::string() : requested[0], c.requested) << c.name;
    }
    // The fixture strips extensions, so "x" and "x.ogg" look alike in the table above. The full
    // path shows that the .ogg was really chosen.
    std::string path = "x.ogg";
    ASSERT_TRUE(BF::AutoAudioClip::GetAssetPath(path));
    EXPECT_EQ(path, "Assets/Bale/x.ogg");
    EXPECT_EQ(log.Errors("Group:Bale name:x.wav not find!"), 1u);
    // The message names the completed file, while "x.wav" has a point and is reported as it was
    // given.
    EXPECT_EQ(log.Errors("Group:Bale name:nothing.mp3 not find!"), 1u);
    // A miss still takes a source on the next frame, which hears nothing and is pooled.
    Deliver();
    Step();
    // Three clips that arrived plus two misses make five sources.
    EXPECT_EQ(AllSources().size(), 5u);
    Step();
    EXPECT_EQ(sound->Pools.size(), 2u) << "the two misses, at once";
    // The three real clips last one second, so this frame ends them and all five sources are
    // pooled.
    Step(1.0);
    EXPECT_EQ(sound->Pools.size(), 5u);
    ExpectPoolSound();
}

TEST_F(SoundTest, ATimedLoopStopsAfterItsTimeAndLeavesTheNextUserAlone) {
    MakeSound();
    sound->PlayLoop("rain", 2.0f);
    sound->PlayLoop("", 2.0f);
    Step();
    EXPECT_TRUE(AllSources().empty()) << "no source before the clip";
    Deliver();
    ASSERT_EQ(AllSources().size(), 1u);
    engine::AudioSource* loop = AllSources()[0];
    EXPECT_TRUE(loop->loop);
    // The time counts from the delivery, not from the call: 19 frames are 1.9 s, and the next one
    // reaches the 2 s.
    for (int i = 0; i < 19; ++i) Step();
    EXPECT_TRUE(loop->isPlaying());
    Step();
    EXPECT_FALSE(loop->enabled()) << "off 2 s after its clip started";
    // The fixture runs the timers before Update, so a source switched off by its timer is pooled
    // without waiting another frame.
    EXPECT_EQ(sound->Pools.size(), 1u) << "pooled by the same frame's Update";

    // A missing clip's loop: its source is pooled next frame and reused
    // before the timer fires; the timer leaves the new user playing.
    sound->PlayLoop("nothing", 1.0f);
    // The first frame delivers the miss and the second one pools its source, while the loop's
    // one-second timer is still pending.
    Step();
    Step();
    EXPECT_EQ(sound->Pools.size(), 1u);
    // Five seconds outlast the 12 frames below, so if the sound stops early, the old timer did it.
    lengths["hit"] = 5000;
    const int32_t id = sound->Play("hit");
    Deliver();
    EXPECT_EQ(sound->Pools.size(), 0u) << "the one-shot took the loop's old source";
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_EQ(sound->PlayingsCount(), 1u) << "the old timer switched off the source's next user";
    std::vector<engine::AudioSource*> all = AllSources();
    // A single source overall confirms that "hit" really runs on the one the loop had used.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]->isPlaying());
    sound->Stop(id);
    ExpectPoolSound();
}

TEST_F(SoundTest, AHandedOutLoopStartsOnDeliveryAndIsPooledWhenStopped) {
    MakeSound();
    engine::AudioSource* loop = sound->PlayLoop("rain");
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(loop->enabled());
    // Until the clip arrives the source is neither listed nor pooled, and only the caller holds
    // it.
    EXPECT_EQ(sound->SourcesCount(), 0u);
    Step();
    Deliver();
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(sound->SourcesCount(), 1u);
    // Three seconds are three times the clip's length, so the source must really be looping.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_TRUE(loop->isPlaying());
    // The caller stops the source directly, and the manager finds out only in its next Update.
    loop->Stop();
    Step();
    EXPECT_EQ(sound->SourcesCount(), 0u);
    EXPECT_EQ(sound->Pools.size(), 1u);
    // A missing clip enables the source without one; Update pools it.
    engine::AudioSource* none = sound->PlayLoop("nothing");
    // Getting the same pointer back shows that the pool was used and no second source was made.
    EXPECT_EQ(none, loop);
    Step();
    Step();
    EXPECT_EQ(sound->Pools.size(), 1u);
    ExpectPoolSound();
}

TEST_F(SoundTest, SourcesDestroyedFromOutsideAndLateDeliveriesAreHarmless) {
    MakeSound();
    const int32_t id = sound->Play("hit");
    sound->PlayOnceSound("click");
    Deliver();
    // Only the sound started by Play is counted, as PlayOnceSound hands out no id to stop it by.
    EXPECT_EQ(sound->PlayingsCount(), 1u);
    for (auto* s : AllSources()) engine::Object::DestroyImmediate(s->sceneObject());
    Step();
    EXPECT_EQ(sound->PlayingsCount(), 0u) << "an entry whose source is gone stays for good";
    EXPECT_EQ(sound->SourcesCount(), 0u);
    // The id outlived its source, so this has to find nothing and touch nothing.
    sound->Stop(id);
    // A pooled source destroyed from outside is replaced when taken.
    sound->PlayOnceSound("click");
    Deliver();
    Step(1.1);
    ASSERT_EQ(sound->Pools.size(), 1u);
    engine::Object::DestroyImmediate(sound->Pools.front().get()->sceneObject());
    // The pool's only entry now refers to a destroyed source. It is thrown away and a new source
    // made, which leaves the pool empty.
    engine::AudioSource* fresh = sound->GetOrCreate(false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(sound->Pools.empty());

    // After Destroy: the object is gone, deliveries and timers do nothing.
    sound->Play("hit");
    sound->PlayLoop("rain", 0.5f);
    sound->PlayBackage("town");
    engine::SceneObject* object = sound->gameObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), "AudioListener");
    EXPECT_EQ(engine::AudioListener::activeCount(), 1);
    // Three loads are still open at this point: a one-shot, a timed loop and a music track. Their
    // deliveries come after the manager's object is gone.
    sound->Destroy();
    EXPECT_EQ(sound->gameObject(), nullptr);
    EXPECT_EQ(engine::AudioListener::activeCount(), 0);
    // Clears what was heard before, so the empty result below speaks only for the time after
    // Destroy.
    engine::AudioSource::ClearPlayLog();
    Deliver();
    Step();
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(SoundTest, TheListenerDestroyedFromOutsideIsLoggedNotCrashed) {
    MakeSound();
    engine::Object::DestroyImmediate(sound->gameObject());
    // Without its object the manager cannot make a source, so callers get null and have to expect
    // it.
    EXPECT_EQ(sound->GetOrCreate(true), nullptr);
    EXPECT_EQ(sound->PlayLoop("rain"), nullptr);
    sound->Play("hit");
    sound->PlayBackage("town");
    Deliver();
    Step();
    Step();
    EXPECT_GE(log.Errors("the object \"AudioListener\" is gone"), 1u);
    // The one-shot's entry must go although it never got a source, or it would be counted as
    // playing for good.
    EXPECT_EQ(sound->PlayingsCount(), 0u);
}

TEST_F(SoundTest, AMixedScriptKeepsEverySourceInOnePlace) {
    MakeSound();
    lengths["rain"] = 300;
    std::vector<engine::AudioSource*> handed;
    // Thirty rounds run through the six cases five times, while delivery and switching off follow
    // cycles of two and five. The same call therefore meets different states each time.
    for (int round = 0; round < 30; ++round) {
        switch (round % 6) {
            case 0:
                sound->PlayOnceSound("click");
                break;
            case 1:
                // The stop comes before the delivery, so this request must never take a source.
                sound->Stop(sound->Play("hit"));
                break;
            case 2:
                sound->Play("hit");
                break;
            case 3:
                sound->PlayLoop("rain", 0.25f);
                break;
            case 4:
                handed.push_back(sound->PlayLoop("ok"));
                break;
            case 5:
                sound->PlayLoop("nothing", 0.1f);
                break;
        }
        // Requests from odd rounds wait until the next round, so frames pass with loads still
        // open.
        if (round % 2 == 0) Deliver();
        // Switches off the newest handed-out loop from outside, which the manager has to notice by
        // itself.
        if (round % 5 == 4 && !handed.empty()) handed.back()->enabled(false);
        Step(0.15);
        ExpectPoolSound();
        // Pool entries are disabled and distinct; enabled sources play or wait for their Update.
        std::map<const engine::AudioSource*, int> seen;
        for (auto& h : sound->Pools) ++seen[h.get()];
        for (auto* s : AllSources()) {
            if (seen.count(s)) {
                EXPECT_FALSE(s->isPlaying()) << "a pooled source plays";
            }
        }
    }
    Deliver();
    // Loops without a time never end by themselves, so they are switched off here. Otherwise the
    // counts below could not reach 0.
    for (auto* h : handed) h->enabled(false);
    // Twenty frames of 0.15 s are 3 s, longer than the clips and loop times used here.
    for (int i = 0; i < 20; ++i) Step(0.15);
    EXPECT_EQ(sound->PlayingsCount(), 0u);
    EXPECT_EQ(sound->SourcesCount(), 0u);
    // Equal counts mean that no source was lost, and the check after it rules out one entry
    // counted twice.
    EXPECT_EQ(sound->Pools.size(), AllSources().size()) << "every idle source is back in the pool";
    ExpectPoolSound();
}

}  // namespace
