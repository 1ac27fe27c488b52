/*
 * Finds out whether newer resources exist, then either lets the caller go on or asks the player to
 * quit and restart. CheckUpdate shows the busy overlay and starts a coroutine on the MagicThread;
 * that coroutine picks the way to get an answer and passes it to one function, which hides the
 * overlay and acts on it. The UI slots and the hooks are shared static state, so they should be
 * filled before the first check starts. Separate from this are the lookup of a channel's program
 * entry and two local paths taken from the server info.
 */
#include "resources/update/CheckVersion.h"

#include <memory>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/threads/MagicThread.h"
#include "engine/loop/Application.h"
#include "engine/web/WebRequest.h"
#include "resources/assets/AssetManager.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/UpdateText.h"
#include "resources/update/VersionCheckInfo.h"

namespace BF {

namespace {

// The watcher is told first, then the overlay goes, whatever the answer is. Only Null runs `end`;
// with other answers it is dropped, because the dialog's one button quits the game.
void Answer(CheckVersion::UpdateType type, const std::function<void()>& end) {
    if (CheckVersion::onAnswered) {
        try {
            CheckVersion::onAnswered(type);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("CheckVersion: the answer's watcher threw");
        }
    }
    auto& s = CheckVersion::seams();
    if (s.hideWaiting) s.hideWaiting();
    if (type == CheckVersion::UpdateType::Null) {
        if (end) end();
        return;
    }
    const std::string title = update::Tr("更新");
    const std::string content = update::Tr("当前有资源需要更新，请退出游戏后重进!");
    if (!s.showSingleBtn) {
        Log::Warning("CheckVersion: no dialog service; " + content);
        return;
    }
    s.showSingleBtn(title, content, [] {
        // Without an App object the engine is told to quit directly.
        if (App::my()) App::Quit();
        else engine::Application::Quit();
    });
}

rt::Routine Check(std::function<void()> end) {
    if (CheckVersion::sOnCheck) {
        // The callback holds its own copy of `end`, so it may answer long after this coroutine has
        // finished.
        CheckVersion::sOnCheck([end](CheckVersion::UpdateType t) { Answer(t, end); });
        co_return;
    }
    // Null is also the final answer when isMicroend is off: no check is made and `end` runs.
    CheckVersion::UpdateType answer = CheckVersion::UpdateType::Null;
    if (AssetManager::isMicroend.load()) {
        auto info = ABServerInfo::current();
        std::shared_ptr<MicroendPack> store;
        if (auto set = ResourcesPack::Instance()) {
            try {
                store = set->GetPack<MicroendPack>();
            } catch (const std::exception&) {
                store.reset();  // another reader: the folder is checked directly below
            }
        }
        if (info->currentCanUseMicroend() && store) {
            // The store compares its folder with the server's version text.
            std::shared_ptr<VersionCheckInfo> got;
            {
                // `got` is captured by reference. That holds because it lives in the coroutine
                // frame and the task is run to its end inside this block.
                auto task = store->CheckVersion(info->microend_url, [&got](std::shared_ptr<VersionCheckInfo> v) {
                    got = std::move(v);
                });
                while (task.MoveNext()) co_yield nullptr;
            }
            // A missing or failed result counts as nothing to update, so an unreachable server
            // does not stop the game from going on.
            answer = !got || got->error || got->isSameVersion ? CheckVersion::UpdateType::Null
                                                              : CheckVersion::UpdateType::Resources;
        } else if (info->currentCanUseMicroend()) {
            // No store installed: its folder against the store's address.
            engine::WebRequest::ClearCookieCache();
            auto check = std::make_shared<VersionCheckInfo>();
            auto task = check->Check(info->microend_url, ResourcesPath::MicroendPath(), "version.txt", "filelist.txt");
            // A damaged version text counts like a failed download: nothing to
            // do, so the busy overlay goes and `end` runs.
            bool damaged = false;
            try {
                while (task.MoveNext()) co_yield nullptr;
            } catch (const std::exception& e) {
                Log::Exception(e);
                damaged = true;
            }
            answer = damaged || check->error || check->isSameVersion ? CheckVersion::UpdateType::Null
                                                                      : CheckVersion::UpdateType::Resources;
        } else {
            Log::Warning("currentCanUseMicroend {0} {1}", info->currentCanUseMicroend(), int32_t(info->assetType));
            // If the server info rules out the microend, the player is asked to restart without a
            // version comparison.
            answer = CheckVersion::UpdateType::Resources;
        }
    }
    Answer(answer, end);
}

}  // namespace

CheckVersion::Seams& CheckVersion::seams() {
    static Seams s;
    return s;
}

void CheckVersion::CheckUpdate(std::function<void()> end) {
    auto& s = seams();
    if (s.showWaiting) s.showWaiting();
    else Log::Warning("CheckVersion: no busy overlay");
    MagicThread* hopper = MagicThread::Instance();
    // Without a MagicThread nothing can run the coroutine. Answering Null at once takes the
    // overlay away again and lets the caller continue.
    if (!hopper) {
        Log::Error("CheckVersion.CheckUpdate: no MagicThread instance");
        Answer(UpdateType::Null, end);
        return;
    }
    hopper->StartCoroutine(Check(std::move(end)));
}

bool CheckVersion::InitProgramData(const std::string& channel, std::optional<ProgramVersion::Data>& programData) {
    programData.reset();
    auto info = ABServerInfo::current();
    if (!info->programs) return false;
    auto it = info->programs->find(channel);
    // A channel "7" without an entry of its own falls back to the entry of "0".
    if (it == info->programs->end()) it = info->programs->find(default_channel);
    if (it == info->programs->end()) return false;
    programData = it->second;
    return true;
}

std::string UpdateConfig::local_update_dll() { return ResourcesPath::LocalBasePath() + "d/"; }
// The md5 is itself the file name, so a changed md5 in the server info points to a different file.
std::string UpdateConfig::local_dll_file() { return local_update_dll() + ABServerInfo::current()->update_dll_md5; }

}  // namespace BF
