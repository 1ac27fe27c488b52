#pragma once
// Asset-manager fixture: a player on a manual clock with the frame-callback
// manager stepped each frame, and a resource set over a temporary folder
// holding small bundles made with the engine's bundle builder and an
// "allassets" that lists them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"
#include "resources/packs/ResourcesPack.h"

namespace assettest {

class AssetTest : public enginetest::EngineTest {
protected:
    AssetTest() { BF::TimerMgrObj::CreateInstance(); }
    ~AssetTest() override {
        BF::AssetManager::DestroyAll();
        BF::AssetManager::s_GetAtlases = nullptr;
        engine::SpriteAtlasManager::Reset();
        BF::ABManager::Initialize(nullptr);
        BF::ResourcesPack::Release();
        BF::TimerMgrObj::ReleaseInstance();
    }

    // A bundle file "AB/<name>" of the given entries (asset path -> bytes).
    void Bundle(const std::string& name, const std::map<std::string, std::string>& entries,
                std::vector<std::string> dependencies = {}) {
        engine::bundle::Builder builder;
        BF::AssetTableWriter::Bundle row{name, {}, std::move(dependencies)};
        for (const auto& [path, bytes] : entries) {
            builder.AddText(path, bytes);
            if (!path.ends_with(".meta")) row.assets.push_back(path);
        }
        const std::string file = dir / ("AB/" + name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        builder.WriteFile(file, name);
        table_.push_back(std::move(row));
    }
    // Writes "allassets" for the bundles made so far and opens the set.
    void Publish() {
        const auto bytes = BF::AssetTableWriter::AllAssets(table_);
        packtest::WriteFile(dir / "allassets", std::string(bytes.begin(), bytes.end()));
        BF::ResourcesPack::InitExterPath(dir.path() + "/");
        BF::ABManager::Initialize();
        log.Clear();
    }

    void Step() {
        Frame(0.02);
        BF::TimerMgrObj::Instance()->Update();
    }
    // Steps until `done` holds (at most `frames` frames); false when it never did.
    bool StepUntil(const std::function<bool()>& done, int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    static std::string Template(const std::string& root) {
        return R"({"objects": [{"id": 1, "name": ")" + root + R"("}]})";
    }
    static std::string Png(int w = 4, int h = 4) {
        engine::Texture2D* t = engine::Texture2D::Create(w, h);
        const auto png = t->EncodeToPNG();
        engine::Object::DestroyImmediate(t);
        return std::string(png.begin(), png.end());
    }

    packtest::TempDir dir;
    testsupport::LogCapture log;

private:
    std::vector<BF::AssetTableWriter::Bundle> table_;
};

}  // namespace assettest
