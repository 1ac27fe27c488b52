#pragma once
// A small asset world for the binding and table tests: a player on a manual
// clock whose frames also step the frame-callback manager, a resource set
// over a temporary folder, and real bundles made by the engine's bundle
// builder with their "allassets" (and, when given, "atlasinfo") table.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/log/EngineLog.h"
#include "engine/render/ImageCodec.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/FontLoad.h"
#include "resources/assets/IntGroup.h"
#include "resources/assets/SpritesLoad.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/Format.h"

namespace assetworld {

class AssetWorld : public enginetest::EngineTest {
protected:
    AssetWorld() {
        BF::TimerMgrObj::CreateInstance();
        BF::AssetManager::isMicroend = false;
        log.Clear();
    }
    ~AssetWorld() override {
        BF::FontLoad::Release();
        BF::AssetManager::DestroyAll();
        BF::SpritesLoad::Release();
        BF::ABManager::Initialize(nullptr);
        BF::ResourcesPack::Release();
        BF::TimerMgrObj::ReleaseInstance();
        BF::AssetManager::isMicroend = true;
    }

    // ---- bundle contents
    void Template(const std::string& bundle, const std::string& path, const std::string& name) {
        bundles[bundle].AddText(path, rt::Format(R"({{"objects": [{{"id": 1, "name": "{0}"}}]}})", name));
        assets[bundle].push_back(path);
    }
    void Image(const std::string& bundle, const std::string& path, int w = 4, int h = 2) {
        engine::PixelImage img{w, h, std::vector<uint8_t>(size_t(w * h * 4), 0xFF)};
        std::string error;
        bundles[bundle].Add(path, engine::EncodePng(img, error));
        assets[bundle].push_back(path);
    }
    void Text(const std::string& bundle, const std::string& path, const std::string& text) {
        bundles[bundle].AddText(path, text);
        assets[bundle].push_back(path);
    }
    // An entry the builder reads but that is no asset of the table (".meta").
    void Extra(const std::string& bundle, const std::string& path, const std::string& text) {
        bundles[bundle].AddText(path, text);
    }

    // Writes the bundles under "AB/", the tables, opens the resource set and reads "allassets".
    void Publish(const std::vector<uint8_t>& atlasinfo = {}) {
        std::vector<BF::AssetTableWriter::Bundle> table;
        std::filesystem::create_directories(dir / "AB");
        for (auto& [name, builder] : bundles) {
            builder.WriteFile(dir / ("AB/" + name), name);
            table.push_back({name, assets[name], {}});
        }
        const auto all = BF::AssetTableWriter::AllAssets(table);
        packtest::WriteFile(dir / "allassets", std::string(all.begin(), all.end()));
        if (!atlasinfo.empty()) packtest::WriteFile(dir / "atlasinfo", std::string(atlasinfo.begin(), atlasinfo.end()));
        BF::ResourcesPack::InitExterPath(dir.path() + "/");
        BF::IntGroup::Clear();
        BF::ABManager::Initialize();
        log.Clear();
    }

    // One frame: the engine's, then the frame callbacks.
    void Step() {
        Frame(0.02);
        BF::TimerMgrObj::Instance()->Update();
    }
    // Frames until `done` holds (at most `frames`); whether it held.
    bool StepUntil(const std::function<bool()>& done, int frames = 20) {
        for (int i = 0; i < frames && !done(); ++i) Step();
        return done();
    }
    // The reference count of the live request of `path`, -1 when there is none.
    static int32_t Refs(const std::string& path) {
        auto* r = dynamic_cast<BF::AssetManager::AssetRequest*>(BF::AssetManager::GetRequest(path));
        return r ? r->RefCount() : -1;
    }

    packtest::TempDir dir;
    testsupport::LogCapture log;
    std::map<std::string, engine::bundle::Builder> bundles;
    std::map<std::string, std::vector<std::string>> assets;
};

}  // namespace assetworld
