/*
 * Builds a set of folder paths from engine::AppFolders on first use and hands out string copies of
 * them. The accessors go through Get(), which fills the shared Roots under g_mutex and returns a
 * shared_ptr, so a concurrent Reset() cannot free a set that a caller is still reading. After
 * Reset() the next accessor call builds a new set.
 */
#include "resources/packs/ResourcesPath.h"

#include <memory>
#include <mutex>

#include "engine/files/AppFolders.h"
#include "engine/log/EngineLog.h"

namespace {

struct Roots {
    std::string dataPath, streamingAssetsPath, projectPath, LocalBasePath, LocalDataPath, LocalTempPath, WritePath,
        buildPath, MicroendPath;
};

std::mutex g_mutex;
std::shared_ptr<const Roots> g_roots;

std::shared_ptr<const Roots> Get() {
    std::shared_ptr<const Roots> roots;
    bool made = false;
    {
        std::lock_guard lock(g_mutex);
        if (!g_roots) {
            auto r = std::make_shared<Roots>();
            r->dataPath = engine::AppFolders::dataPath();
            r->streamingAssetsPath = engine::AppFolders::streamingAssetsPath() + "/";
            r->projectPath = r->dataPath + "/../";
            r->LocalBasePath = engine::AppFolders::persistentDataPath() + "/";
            r->LocalDataPath = r->LocalBasePath + "Data/";
            r->LocalTempPath = engine::AppFolders::temporaryCachePath();
            r->WritePath = engine::AppFolders::persistentDataPath() + "/";
            // The last "/" is cut off because the suffix brings its own: "/app/../" becomes
            // "/app/.." and then "/app/../Pack/ad/".
            r->buildPath = r->projectPath.substr(0, r->projectPath.size() - 1) + "/Pack/ad/";
            r->MicroendPath = r->LocalBasePath + "Microend/";
            g_roots = std::move(r);
            made = true;
        }
        roots = g_roots;
    }
    // Logged after g_mutex is released, since a log sink that asks for a path would otherwise lock
    // the mutex twice. Only the call that built the set logs it.
    if (made) {
        engine::EngineLog::Log("streamingAssetsPath:" + roots->streamingAssetsPath);
        engine::EngineLog::Log("LocalBasePath:" + roots->LocalBasePath);
        engine::EngineLog::Log("LocalDataPath:" + roots->LocalDataPath);
        engine::EngineLog::Log("LocalTempPath:" + roots->LocalTempPath);
    }
    return roots;
}

}  // namespace

std::string ResourcesPath::dataPath() { return Get()->dataPath; }
std::string ResourcesPath::streamingAssetsPath() { return Get()->streamingAssetsPath; }
std::string ResourcesPath::projectPath() { return Get()->projectPath; }
std::string ResourcesPath::LocalBasePath() { return Get()->LocalBasePath; }
std::string ResourcesPath::LocalDataPath() { return Get()->LocalDataPath; }
std::string ResourcesPath::LocalTempPath() { return Get()->LocalTempPath; }
std::string ResourcesPath::WritePath() { return Get()->WritePath; }
std::string ResourcesPath::buildPath() { return Get()->buildPath; }
std::string ResourcesPath::MicroendPath() { return Get()->MicroendPath; }

void ResourcesPath::Reset() {
    // Declared before the lock so that it is destroyed after it: the old set is freed with g_mutex
    // already released.
    std::shared_ptr<const Roots> old;
    std::lock_guard lock(g_mutex);
    old = std::move(g_roots);
}
