// Icons over HTTP: the cache file under the temporary cache folder + "Icon/"
// is used without a request; a missing or unreadable one is downloaded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "AssetFixture.h"
#include "HttpServers.h"
#include "Watchdog.h"
#include "engine/files/AppFolders.h"
#include "engine/render/Sprite.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/transfer/HttpFactory.h"
#include "runtime/Format.h"

namespace {

using BF::AssetManager;
using BF::IAsset;

class IconTest : public assettest::AssetTest {
protected:
    // The folder root is changed before Reset, here and in the destructor, so that no path worked
    // out from the former root remains in use. The 8 by 6 picture on the server differs in size
    // from the one used as a cached file, which lets the tests tell the two apart.
    IconTest() {
        engine::AppFolders::SetRoot(dir / "app");
        ResourcesPath::Reset();
        http.Put("icons/a.png", Png(8, 6));
    }
    ~IconTest() override {
        engine::AppFolders::SetRoot("");
        ResourcesPath::Reset();
    }
    // Works out the cache path independently of the loader. The hash covers the whole address with
    // its query, so addresses that differ only after the question mark have separate cache files.
    std::string CacheFile(const std::string& url) const {
        return rt::Format("{0}Icon/{1}", ResourcesPath::LocalTempPath(), BF::IntGroup::GetHashCode(url));
    }
    // Frames, with real time for the loopback server, until `done`.
    bool Until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more after the time limit, so a condition that came true during the last frame
        // still counts.
        return done();
    }
    // dynamic_cast turns a null asset, or one of another type, into null, so callers check the
    // result before they read the sprite.
    static engine::Sprite* SpriteOf(IAsset* h) { return dynamic_cast<engine::Sprite*>(h->asset()); }

    testsupport::Watchdog watchdog{std::chrono::seconds(60), "icon test"};
    testsupport::DevServer http;
};

TEST_F(IconTest, CacheFileMakesNoRequest) {
    const std::string url = http.url("icons/a.png");
    packtest::WriteFile(CacheFile(url), Png(3, 5));
    bool called = false;
    IAsset* h = AssetManager::LoadHttp(url, [&](IAsset*) { called = true; });
    // Even a cached icon is not delivered inside LoadHttp; the callback comes with a frame.
    // Callers can rely on having the returned handle before their callback runs.
    EXPECT_FALSE(called);
    Step();
    ASSERT_TRUE(called);
    ASSERT_NE(SpriteOf(h), nullptr);
    EXPECT_EQ(SpriteOf(h)->rect().width, 3);
    EXPECT_EQ(SpriteOf(h)->rect().height, 5);
    // The pivot is the middle of the picture in pixels: half of 3 by 5 is 1.5 and 2.5.
    EXPECT_EQ(SpriteOf(h)->pivot(), engine::Vector2(1.5f, 2.5f));
    EXPECT_NE(static_cast<AssetManager::AssetRequest*>(h)->texture(), nullptr);
    EXPECT_TRUE(http.Requests("icons/a.png").empty());
    EXPECT_EQ(AssetManager::LoadingCount, 0);
}

TEST_F(IconTest, MissingOrUnreadableCacheIsDownloaded) {
    struct Case {
        const char* name;
        const char* cache;  // null: no cache file
    } cases[] = {{"none", nullptr}, {"unreadable", "not an image"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The query gives each case its own cache file, while the server counts both requests
        // under the same path. That is why the check below compares with the count taken before.
        const std::string url = http.url("icons/a.png") + "?" + c.name;
        if (c.cache) packtest::WriteFile(CacheFile(url), c.cache);
        const size_t before = http.Requests("icons/a.png").size();
        IAsset* h = AssetManager::LoadHttp(url);
        ASSERT_TRUE(Until([&] { return h->isDone(); }));
        ASSERT_NE(SpriteOf(h), nullptr);
        EXPECT_EQ(SpriteOf(h)->rect().width, 8);
        EXPECT_EQ(http.Requests("icons/a.png").size(), before + 1);
        // The downloaded bytes must end up in the cache file, also where unusable content stood
        // before; otherwise each later load would fetch the icon again.
        EXPECT_EQ(packtest::ReadFile(CacheFile(url)), Png(8, 6));
        // Only the unreadable file causes an exception entry. A missing cache file is the ordinary
        // case and must not be logged as one.
        EXPECT_EQ(log.Count(engine::LogType::Exception), c.cache ? 1u : 0u);
        log.Clear();
    }
}

TEST_F(IconTest, DownloadErrorEndsWithNull) {
    const std::string url = http.url("icons/missing.png");
    IAsset* h = AssetManager::LoadHttp(url);
    ASSERT_TRUE(Until([&] { return h->isDone(); }));
    EXPECT_EQ(h->asset(), nullptr);
    EXPECT_EQ(log.Errors("assetPath:" + url + " error:"), 1u);
    // The texture a request made goes with the request's reset.
    h->SubRef();
    AssetManager::UnloadUnusedAssets();
    EXPECT_EQ(AssetManager::GetRequest(url), nullptr);
}

// A download that cannot start still ends on a later frame, never inside the call.
TEST_F(IconTest, DownloadThatCannotStartEndsOnTheNextFrame) {
    const BF::HttpFactory::DownFile saved = BF::HttpFactory::downfile;
    BF::HttpFactory::downfile = [](const std::string&, const std::string&, int, bool) { return BF::HttpDownRef(); };
    // Throws from inside the address resolver. The load has to catch this and turn it into an
    // ordinary end with a null asset, or the exception would leave LoadHttp in the caller's face.
    const AssetManager::AssetRequest::GetURL throwing = [](const std::string&, std::function<void(const std::string&)>) {
        throw std::runtime_error("no address");
    };
    struct Case {
        const char* name;
        AssetManager::AssetRequest::GetURL getURL;
    } cases[] = {{"no download", nullptr}, {"resolver fails", throwing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int called = 0;
        IAsset* h = AssetManager::LoadHttp(http.url("icons/a.png") + "?" + c.name, [&](IAsset*) { ++called; }, c.getURL);
        EXPECT_EQ(called, 0);
        EXPECT_FALSE(h->isDone());
        // Exactly one frame must be enough, and the callback has to run once, not a second time
        // for the same failure.
        Step();
        EXPECT_EQ(called, 1);
        EXPECT_TRUE(h->isDone());
        EXPECT_EQ(h->asset(), nullptr);
        h->SubRef();
    }
    // A load that failed before it began must also leave the count of running loads, or code
    // waiting for zero would wait forever.
    EXPECT_EQ(AssetManager::LoadingCount, 0);
    BF::HttpFactory::downfile = saved;
}

}  // namespace
