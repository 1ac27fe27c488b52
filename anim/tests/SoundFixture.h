#pragma once
// A sound manager on a manual clock with clips from a fake loader that
// delivers when the test says (now, next frame, late or never), and an App
// whose main timer counts the same clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/AutoAudioClip.h"
#include "anim/SoundMgr.h"
#include "app/host/App.h"
#include "core/timers/IGetTime.h"
#include "core/timers/TimerMgr.h"
#include "core/timers/TimerMgrObj.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/IntGroup.h"

namespace soundtest {

// A clip asset that the test completes.
class ClipAsset final : public BF::IAsset {
public:
    ClipAsset(std::string path, engine::AudioClip* c) : path_(std::move(path)), clip(c) {}
    bool isDone() const override { return done; }
    const std::string& assetPath() const override { return path_; }
    engine::Object* asset() const override { return done ? clip.get() : nullptr; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    void SubRef(int count) override { refs -= count; }
    engine::SceneObject* Instantiate() override { return nullptr; }
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }

private:
    std::string path_;

public:
    engine::Handle<engine::AudioClip> clip;
    bool done = false;
    int refs = 1;
};

class SoundTest : public enginetest::EngineTest {
protected:
    SoundTest() {
        BF::IntGroup::Clear();
        for (const char* n : {"hit.mp3", "click.mp3", "town.mp3", "field.mp3", "rain.mp3", "x.mp3", "x.ogg",
                              "ok.mp3", "打开界面.mp3"})
            BF::IntGroup::AddFile(std::string("Assets/Bale/") + n, 0);
        engine::AudioSource::ClearPlayLog();
        BF::TimerMgrObj::CreateInstance();
        app = std::make_unique<BF::App>();
        timer = std::make_shared<BF::TimerMgr>(
            std::make_shared<BF::TimeGet>([this] { return clock.NowTicks(); }));
        app->mainTimer(timer);
        BF::AutoAudioClip::loader = [this](const std::string& path, BF::AssetEnd end) -> BF::IAsset* {
            // Clips are 1 s long unless the test says otherwise.
            auto* clip = engine::AudioClip::Create(
                Short(path), {1, 1000, lengths.count(Short(path)) ? lengths[Short(path)] : 1000,
                              engine::AudioFormat::Pcm16, 16});
            assets.push_back(std::make_unique<ClipAsset>(path, clip));
            pending.push_back({assets.back().get(), std::move(end)});
            requested.push_back(Short(path));
            return assets.back().get();
        };
    }
    ~SoundTest() override {
        sound.reset();
        player.reset();  // objects (and their clip bindings) go before the fake assets
        BF::AutoAudioClip::loader = nullptr;
        BF::IntGroup::Clear();
        timer->Release();
        app.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    static std::string Short(const std::string& path) {
        const size_t slash = path.rfind('/');
        std::string s = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = s.rfind('.');
        return s.substr(0, dot);
    }
    void MakeSound() { sound = std::make_shared<BF::SoundMgr>(); }
    // Completes every load asked for so far (or only those of `name`).
    void Deliver(const std::string& name = {}) {
        std::vector<Pending> now;
        for (auto it = pending.begin(); it != pending.end();) {
            if (name.empty() || Short(it->asset->assetPath()) == name) {
                now.push_back(std::move(*it));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& p : now) {
            p.asset->done = true;
            p.end(p.asset);
        }
    }
    // One frame as the App runs it: the engine's step (sources advance),
    // frame callbacks, the main timer, then the sound manager.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimerMgrObj::Instance()->Update();
        timer->CheckTimer();
        if (sound) sound->Update();
    }
    // "play hit", "stop hit" ... of the play log.
    std::string Heard() const {
        std::string s;
        for (const auto& e : engine::AudioSource::PlayLog()) {
            s += s.empty() ? "" : ", ";
            s += e.kind == engine::AudioSource::LogEntry::Kind::Stop ? "stop " : "play ";
            s += e.clip.empty() ? "(none)" : e.clip;
        }
        return s;
    }
    std::vector<engine::AudioSource*> AllSources() const {
        std::vector<engine::AudioSource*> all;
        if (sound && sound->gameObject())
            sound->gameObject()->GetComponentsInChildren<engine::AudioSource>(all, true);
        return all;
    }
    // No source in two places: pool entries are distinct and disabled.
    void ExpectPoolSound() const {
        std::map<const engine::AudioSource*, int> seen;
        for (auto& h : sound->Pools) {
            if (const engine::AudioSource* s = h.get()) {
                EXPECT_EQ(++seen[s], 1) << "a source is twice in the pool";
                EXPECT_FALSE(s->enabled()) << "a pooled source is enabled";
            }
        }
    }

    struct Pending {
        ClipAsset* asset;
        BF::AssetEnd end;
    };
    testsupport::LogCapture log;
    std::unique_ptr<BF::App> app;
    std::shared_ptr<BF::TimerMgr> timer;
    std::vector<std::unique_ptr<ClipAsset>> assets;
    std::vector<Pending> pending;
    std::vector<std::string> requested;
    std::map<std::string, int32_t> lengths;  // clip name -> samples at 1000 per second
    std::shared_ptr<BF::SoundMgr> sound;
};

}  // namespace soundtest
