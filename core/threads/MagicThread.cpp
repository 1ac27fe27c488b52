#include "core/threads/MagicThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <stop_token>
#include <thread>

#include "core/log/Log.h"
#include "runtime/Exception.h"

namespace BF {

// What the component shares with its workers and with threads that start
// routines: the two hand-over lists, each under its own lock, and the running
// flag. Counts beside the lists let the frame update skip a lock when empty.
struct MagicThread::Shared {
    std::mutex foregroundLock;
    std::vector<rt::Routine> foregroundTasks;
    std::atomic<int32_t> foregroundCount{0};
    std::mutex backgroundLock;
    std::vector<rt::Routine> backgroundTasks;
    std::atomic<int32_t> backgroundCount{0};
    std::atomic<bool> isRunning{true};

    void Add(bool background, rt::Routine task) {
        std::mutex& lock = background ? backgroundLock : foregroundLock;
        std::lock_guard guard(lock);
        auto& list = background ? backgroundTasks : foregroundTasks;
        list.push_back(std::move(task));
        (background ? backgroundCount : foregroundCount)
            .store(int32_t(list.size()), std::memory_order_release);
    }
    void TakeAll(bool background, std::vector<rt::Routine>& out) {
        std::mutex& lock = background ? backgroundLock : foregroundLock;
        std::lock_guard guard(lock);
        auto& list = background ? backgroundTasks : foregroundTasks;
        out.swap(list);
        list.clear();
        (background ? backgroundCount : foregroundCount).store(0, std::memory_order_release);
    }
};

// The pool threads. A worker runs one routine's pool-side steps at a time;
// a new worker starts whenever a routine is queued and none is idle, with no
// cap: a routine that waits for other background routines must not keep
// them from starting. Workers stay for later routines, so the pool is as
// large as the most routines running at once. Stop drops what has not
// started and waits for the workers, at most `poolStopTimeout`: a routine
// stuck in a pool-side step past that is left running on its detached
// thread (logged), so tear-down never waits forever. The workers' state is
// shared with them, so a detached one never touches freed memory.
class MagicThread::Workers {
public:
    explicit Workers(std::shared_ptr<Shared> shared) : state_(std::make_shared<State>()), shared_(std::move(shared)) {}
    ~Workers() { Stop(); }

    void Queue(rt::Routine task) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->stopped) return;
            state_->queue.push_back(std::move(task));
            if (state_->queue.size() > state_->idle) {
                ++state_->alive;
                threads_.emplace_back([state = state_, shared = shared_](std::stop_token stop) {
                    Run(state, shared, stop);
                });
            }
        }
        state_->ready.notify_one();
    }

    void Stop() {
        std::deque<rt::Routine> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopped = true;
            dropped.swap(state_->queue);
        }
        for (auto& t : threads_) t.request_stop();
        state_->ready.notify_all();
        bool ended;
        {
            std::unique_lock lock(state_->mutex);
            ended = state_->done.wait_for(lock, MagicThread::poolStopTimeout.load(),
                                          [this] { return state_->alive == 0; });
        }
        if (!ended) {
            size_t stuck = 0;
            {
                std::lock_guard lock(state_->mutex);
                stuck = state_->alive;
            }
            Log::Error("MagicThread: {0} pool thread(s) did not stop in time and are left running", stuck);
            for (auto& t : threads_)
                if (t.joinable()) t.detach();
        }
        threads_.clear();  // joins the workers that ended
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any ready;
        std::condition_variable done;
        std::deque<rt::Routine> queue;
        size_t idle = 0;
        size_t alive = 0;
        bool stopped = false;
    };

    static void Run(const std::shared_ptr<State>& state, const std::shared_ptr<Shared>& shared, std::stop_token stop) {
        for (;;) {
            rt::Routine task;
            {
                std::unique_lock lock(state->mutex);
                ++state->idle;
                state->ready.wait(lock, stop, [&] { return !state->queue.empty(); });
                --state->idle;
                if (stop.stop_requested() || state->queue.empty()) {
                    --state->alive;
                    state->done.notify_all();
                    return;
                }
                task = std::move(state->queue.front());
                state->queue.pop_front();
            }
            HandleThread(shared, std::move(task));
        }
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::jthread> threads_;  // touched by the main thread only
};

namespace {
std::mutex g_currentLock;
std::shared_ptr<void> g_current;  // the instance's Shared, for any thread
}  // namespace

MagicThread::MagicThread() : shared_(std::make_shared<Shared>()) {}

MagicThread::~MagicThread() {
    Stop();
}

bool MagicThread::isRunning() const noexcept {
    return shared_->isRunning.load(std::memory_order_acquire);
}

std::shared_ptr<MagicThread::Shared> MagicThread::Current() {
    std::lock_guard lock(g_currentLock);
    return std::static_pointer_cast<Shared>(g_current);
}

void MagicThread::Init() {
    std::lock_guard lock(g_currentLock);
    g_current = shared_;
}

void MagicThread::Stop() {
    shared_->isRunning.store(false, std::memory_order_release);
    {
        std::lock_guard lock(g_currentLock);
        if (g_current == shared_) g_current.reset();
    }
    workers_.reset();  // waits for the steps in progress
}

void MagicThread::OnDestroy() {
    Stop();
    SingletonScriptor<MagicThread>::OnDestroy();
}

void MagicThread::Append(bool background, rt::Routine task) {
    std::shared_ptr<Shared> shared = Current();
    if (!shared) {
        Log::Error("MagicThread: no instance, the routine is dropped");
        return;
    }
    shared->Add(background, std::move(task));
}

void MagicThread::StartBackground(rt::Routine task) {
    Append(true, std::move(task));
}
void MagicThread::StartBackground(MagicThreadUpdate update) {
    Append(true, TheadCallback(std::move(update)));
}
void MagicThread::StartBackground(MagicThreadParamUpdate update, std::any p) {
    Append(true, ThreadParamUpdate(std::move(update), std::move(p)));
}
void MagicThread::StartForeground(rt::Routine task) {
    Append(false, std::move(task));
}
void MagicThread::StartForeground(MagicThreadUpdate update) {
    Append(false, TheadCallback(std::move(update)));
}
void MagicThread::StartForeground(MagicThreadParamUpdate update, std::any p) {
    Append(false, ThreadParamUpdate(std::move(update), std::move(p)));
}

rt::Routine MagicThread::TheadCallback(MagicThreadUpdate update) {
    co_yield nullptr;
    try {
        if (update) update();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

rt::Routine MagicThread::ThreadParamUpdate(MagicThreadParamUpdate update, std::any p) {
    co_yield nullptr;
    try {
        if (update) update(p);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void MagicThread::Update() {
    if (shared_->foregroundCount.load(std::memory_order_acquire) > 0) {
        shared_->TakeAll(false, newTasks);
        for (auto& task : newTasks) StartCoroutine(HandleCoroutine(std::move(task)));
        newTasks.clear();
    }
    if (shared_->backgroundCount.load(std::memory_order_acquire) > 0) {
        shared_->TakeAll(true, newTasks);
        if (!workers_) workers_ = std::make_unique<Workers>(shared_);
        for (auto& task : newTasks) workers_->Queue(std::move(task));
        newTasks.clear();
    }
}

// The main-thread side: steps the task as an engine routine and offers its
// yields to the engine, until it asks for a pool thread or ends. Exceptions
// are the engine's to report; they end this driver.
rt::Routine MagicThread::HandleCoroutine(rt::Routine task) {
    while (task.MoveNext()) {
        rt::YieldValue& y = task.Current();
        if (y.As<BackgroundTask>()) {
            shared_->Add(true, std::move(task));
            co_return;
        }
        switch (y.kind()) {
            case rt::YieldValue::Kind::Nested:
                co_yield y.TakeNested();
                break;
            case rt::YieldValue::Kind::Object:
                co_yield rt::Ref<rt::RefCounted>(y.object());
                break;
            case rt::YieldValue::Kind::None:
                co_yield nullptr;
                break;
        }
    }
}

// The pool side: steps the task without pause until it asks for the main
// thread, ends, or the component has gone. Other yields are ignored.
void MagicThread::HandleThread(const std::shared_ptr<Shared>& shared, rt::Routine task) {
    try {
        while (task.MoveNext()) {
            if (task.Current().As<ForegroundTask>()) {
                shared->Add(false, std::move(task));
                return;
            }
            if (!shared->isRunning.load(std::memory_order_acquire)) return;
        }
    } catch (const rt::Exception& e) {
        Log::Error("Exception in MagicThread: {0} StackTrace:{1}", e.what(), e.stackTrace().ToString());
    } catch (const std::exception& e) {
        Log::Error("Exception in MagicThread: {0} StackTrace:{1}", e.what(), "");
    } catch (...) {
        Log::Error("Exception in MagicThread: {0} StackTrace:{1}", "unknown exception", "");
    }
}

}  // namespace BF
