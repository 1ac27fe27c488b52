/*
 * Joins fixed folder names to one root, which SetRoot stores under a mutex and root() copies out.
 * While that root is empty, root() falls back to a folder beside the running program, worked out
 * once through /proc. The path of the built-in files asks BuiltinFiles first and falls back to the
 * data folder.
 */
#include "engine/files/AppFolders.h"

#include <unistd.h>

#include <mutex>

#include "engine/files/BuiltinFiles.h"

namespace engine {

namespace {

std::mutex g_mutex;
std::string g_root;

std::string ProgramFolder() {
    char buf[4096];
    // readlink writes no terminator, so the returned length bounds the string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// A lone "/" is kept as it is, while "/tmp/x//" becomes "/tmp/x".
void AppFolders::SetRoot(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::lock_guard lock(g_mutex);
    g_root = std::move(root);
}

std::string AppFolders::root() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_root.empty()) return g_root;
    }
    static const std::string fallback = [] {
        std::string folder = ProgramFolder();
        if (folder.back() != '/') folder += '/';
        return folder + "appdata";
    }();
    return fallback;
}

static std::string Under(std::string_view leaf) {
    std::string r = AppFolders::root();
    if (r.back() != '/') r += '/';
    r += leaf;
    return r;
}

std::string AppFolders::persistentDataPath() {
    return Under("persistent");
}
std::string AppFolders::temporaryCachePath() {
    return Under("cache/");
}
std::string AppFolders::dataPath() {
    return Under("Assets");
}

std::string AppFolders::streamingAssetsPath() {
    std::string location = BuiltinFiles::Location();
    return location.empty() ? dataPath() + "/StreamingAssets" : location;
}

}  // namespace engine
