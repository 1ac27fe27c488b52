/*
 * Ties the application object to its static access point and to the two places outside it that
 * call back into it: the posting threads and the WaitForSeconds timer slot. Constructing an App
 * publishes it, and its destructor withdraws only what still belongs to it. Posted work goes
 * through the dispatcher under sLock, but that lock is held just long enough to copy or swap the
 * pointer. The rest forwards to the engine, walks the hot-update types and keeps the first-run
 * marker.
 */
#include "app/host/App.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/log/Log.h"
#include "core/tasks/WaitForSeconds.h"
#include "engine/files/AppFolders.h"
#include "engine/loop/Application.h"
#include "engine/loop/Player.h"

namespace BF {

std::mutex App::sLock;

namespace {
// A function-local static is built on first use, so a walker can be installed during static
// initialisation whatever the order of the source files.
App::TypeWalker& LogicTypesSlot() {
    static App::TypeWalker slot;
    return slot;
}
}  // namespace

App::App(engine::Handle<Main> m) : main_(m) {
    std::lock_guard lock(sLock);
    sMy.store(this, std::memory_order_release);
}

App::~App() {
    std::shared_ptr<MsgDispatcher> queue;
    {
        std::lock_guard lock(sLock);
        // A later App may already have replaced this one: if A is made, then B, destroying A
        // leaves my() at B.
        if (sMy.load(std::memory_order_acquire) == this) sMy.store(nullptr, std::memory_order_release);
        queue = std::move(mainDispatcher_);
    }
    // Destroyed outside the lock: a pending value's destructor may post.
    queue.reset();
    if (beforeRenderLink_)
        if (engine::Player* player = engine::Player::current()) player->onBeforeRender.RemoveListener(beforeRenderLink_);
    if (sWaitsOwner == this) {
        WaitForSeconds::SetMainTimer(nullptr);
        sWaitsOwner = nullptr;
    }
}

void App::__AddMainThread__(std::function<void()> func) {
    if (!func) return;
    std::shared_ptr<MsgDispatcher> queue;
    {
        std::lock_guard lock(sLock);
        App* app = my();
        if (!app || isQuit()) return;
        queue = app->mainDispatcher_;
    }
    // Posted outside our lock: the queue has its own, and the copy keeps it
    // alive even if the App goes away meanwhile.
    if (queue) queue->Message(std::move(func));
}

std::shared_ptr<MsgDispatcher> App::mainDispatcher() const {
    std::lock_guard lock(sLock);
    return mainDispatcher_;
}

void App::mainDispatcher(std::shared_ptr<MsgDispatcher> v) {
    {
        std::lock_guard lock(sLock);
        mainDispatcher_.swap(v);
    }
    // `v` now holds the old queue, destroyed outside the lock: a pending
    // value's destructor may post (to the new queue).
}

void App::mainTimer(std::shared_ptr<ITimerMgr> v) {
    mainTimer_ = std::move(v);
    if (mainTimer_) {
        // Held weakly so that the static WaitForSeconds slot does not keep the timer manager
        // alive.
        std::weak_ptr<ITimerMgr> timer = mainTimer_;
        WaitForSeconds::SetMainTimer([timer](float seconds, std::function<void()> action) {
            if (auto t = timer.lock()) {
                t->Register(seconds, 1, std::move(action));
                return;
            }
            Log::Error("WaitForSeconds: no main timer!");
            // With the timer gone the action runs at once, without its delay, so whatever waits on
            // it still continues.
            action();
        });
        sWaitsOwner = this;
    } else if (sWaitsOwner == this) {
        WaitForSeconds::SetMainTimer(nullptr);
        sWaitsOwner = nullptr;
    }
}

void App::refreshRate(RefreshRate value) {
    refreshRate_ = value;
    // The engine paces by its frame-rate target; it has no separate
    // vertical-sync count.
    engine::Application::targetFrameRate(value == RefreshRate::RR_30 ? 30 : 60);
}

void App::Quit() {
    engine::Application::Quit();
}

void App::SetLogicTypes(TypeWalker walk) {
    LogicTypesSlot() = std::move(walk);
}

void App::ForEachLogicType(const TypeVisitor& func) const {
    auto& walk = LogicTypesSlot();
    if (!walk || !func) return;
    // An exception from the walker or the visitor ends the walk and is logged; types not yet
    // reached are skipped.
    try {
        walk(func);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

std::string App::LocalBasePath() {
    return engine::AppFolders::persistentDataPath() + "/";
}

bool App::isFirstRun() {
    if (isFirstRun_) return *isFirstRun_;
    namespace fs = std::filesystem;
    const std::string folder = LocalBasePath();
    const fs::path marker = fs::path(folder) / isFirstRunKey;
    std::error_code ec;
    if (fs::exists(marker, ec)) {
        isFirstRun_ = false;
        return false;
    }
    // Cached before the write, so later calls on this App still return true although the marker
    // now exists.
    isFirstRun_ = true;
    fs::create_directories(folder, ec);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    if (!out) Log::Error("App.isFirstRun: cannot write {0}", marker.string());
    return true;
}

}  // namespace BF
