#pragma once
// Bundle-layer fixture: a player on a manual clock with the frame-callback
// manager stepped each frame, a resource set over a temporary folder, and
// bundle sources faked so a test decides when each load ends and whether
// it gives a bundle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/IAB.h"
#include "resources/packs/ResourcesPack.h"

namespace assettest {

// A bundle source whose end the test sets; its "bundle" is a marker never read.
struct FakeSource {
    std::string file;
    bool done = false;
    bool ok = true;
    int unloads = 0;
    int closes = 0;
};

class FakeAB final : public BF::IAB {
public:
    explicit FakeAB(std::shared_ptr<FakeSource> s) : s_(std::move(s)) {}
    bool isDone() override { return s_->done; }
    engine::AssetBundle* assetBundle() override {
        static char marker;
        return s_->done && s_->ok && !s_->unloads ? reinterpret_cast<engine::AssetBundle*>(&marker) : nullptr;
    }
    void Unload() override { ++s_->unloads; }
    void TryCloseStream() override { ++s_->closes; }

private:
    std::shared_ptr<FakeSource> s_;
};

class BundleTest : public enginetest::EngineTest {
protected:
    BundleTest() {
        BF::TimerMgrObj::CreateInstance();
        BF::ResourcesPack::InitExterPath(dir.path() + "/");
        savedFactory_ = BF::ABFactory::CreateAB;
        BF::ABFactory::CreateAB = [this](const std::string& file, int64_t, int64_t) -> BF::IABPtr {
            auto s = std::make_shared<FakeSource>();
            s->file = file.substr(dir.path().size() + 1);
            sources.push_back(s);
            return std::make_unique<FakeAB>(s);
        };
        log.Clear();
    }
    ~BundleTest() override {
        BF::ABManager::DestroyAll();
        BF::AssetBundleLoad::DestroyAll();
        BF::AssetBundleLoad::SetLang(true, 0);
        BF::ABFactory::CreateAB = savedFactory_;
        BF::ResourcesPack::Release();
        BF::TimerMgrObj::ReleaseInstance();
    }

    // Bundle files of the resource set, under "AB/".
    void Files(std::initializer_list<const char*> names) {
        for (const char* n : names) packtest::WriteFile(dir / n, "bundle");
    }
    // One frame: the engine's, then the frame callbacks.
    void Step() {
        Frame(0.02);
        BF::TimerMgrObj::Instance()->Update();
    }
    // Ends every source made so far.
    void FinishAll(bool ok = true) {
        for (auto& s : sources)
            if (!s->done) s->done = true, s->ok = ok;
    }
    std::shared_ptr<FakeSource> Source(const std::string& file) const {
        for (auto& s : sources)
            if (s->file == file) return s;
        return nullptr;
    }
    int32_t RecordCount(const std::string& url) const {
        const BF::AssetBundleLoad::ABPtr* r = BF::AssetBundleLoad::Find(url);
        return r ? (*r)->RefCount : -1;
    }

    packtest::TempDir dir;
    testsupport::LogCapture log;
    std::vector<std::shared_ptr<FakeSource>> sources;

private:
    BF::ABFactory::CreateFn savedFactory_;
};

}  // namespace assettest
