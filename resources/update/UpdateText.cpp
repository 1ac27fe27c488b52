/*
 * Tr answers from a cache guarded by a mutex and goes on to Lang::To only for a caller that may
 * translate; Prepare fills that cache.
 */
#include "resources/update/UpdateText.h"

#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/lang/Lang.h"

namespace BF::update {

namespace {

std::mutex g_mutex;
std::unordered_map<std::string, std::string> g_cache;
std::optional<std::thread::id> g_main;

// The texts of the unzip and merge steps.
constexpr const char* kPoolTexts[] = {
    "读取补丁中:{0}/{1}",
    "读取源补丁",
    "写入数据中",
    "安装补丁失败，请检测硬盘空间是否充足!",
    "硬盘空间不足，安装补丁失败!请清理部分空间后再尝试!",
};

}  // namespace

std::string Tr(std::string_view text) {
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_cache.find(std::string(text)); it != g_cache.end()) return it->second;
        // A text outside the cache comes back untranslated on a foreign thread. Until the first
        // Prepare g_main is empty and this test lets everyone through.
        if (g_main && *g_main != std::this_thread::get_id()) return std::string(text);
    }
    return Lang::To(text);
}

void Prepare() {
    std::unordered_map<std::string, std::string> cache;
    // Built before locking, so readers never wait for translation.
    for (const char* text : kPoolTexts) cache.emplace(text, Lang::To(text));
    std::lock_guard lock(g_mutex);
    g_cache = std::move(cache);
    g_main = std::this_thread::get_id();
}

}  // namespace BF::update
