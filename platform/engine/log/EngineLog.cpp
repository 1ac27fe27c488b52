/*
 * Turns messages, formats and exceptions into log lines for standard error and the subscribers.
 * Every entry point ends in the Message overload that takes a trace. That one copies the
 * subscriber list under the registry mutex and runs the callbacks with the mutex released, so a
 * callback may itself log, subscribe or unsubscribe. The running counts, the removed flags and a
 * per-thread list of callbacks in progress let Unsubscribe wait for other threads but not for
 * itself.
 */
#include "engine/log/EngineLog.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include "runtime/Exception.h"

namespace engine {

namespace {

struct Subscriber {
    EngineLog::Token token;
    EngineLog::Callback callback;
    int running = 0;  // calls in progress, guarded by the registry mutex
    bool removed = false;
};

// The mutex guards the list, the next token, and the running and removed members of each
// subscriber. Tokens start at 1, so 0 can stand for no subscription.
struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    EngineLog::Token next = 1;
};

// Never destroyed: writers unsubscribe while other statics go away at exit.
Registry& TheRegistry() {
    // Placement new into static storage means no destructor is run at exit.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* r = new (storage) Registry;
    return *r;
}

std::atomic<bool> g_console{true};

// The subscribers whose callback this thread is running, so that a callback
// may unsubscribe itself without waiting for itself.
thread_local std::vector<const Subscriber*> t_inside;

const char* TypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

}  // namespace

void EngineLog::SetConsole(bool on) noexcept {
    // Relaxed order is enough, since no other data is published through this flag.
    g_console.store(on, std::memory_order_relaxed);
}

bool EngineLog::ConsoleOn() noexcept {
    return g_console.load(std::memory_order_relaxed);
}

EngineLog::Token EngineLog::Subscribe(Callback callback) {
    Registry& r = TheRegistry();
    auto sub = std::make_shared<Subscriber>();
    sub->callback = std::move(callback);
    std::lock_guard lock(r.mutex);
    sub->token = r.next++;
    r.subscribers.push_back(sub);
    return sub->token;
}

void EngineLog::Unsubscribe(Token token) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    std::shared_ptr<Subscriber> sub;
    for (auto it = r.subscribers.begin(); it != r.subscribers.end(); ++it) {
        if ((*it)->token == token) {
            sub = *it;
            r.subscribers.erase(it);
            break;
        }
    }
    if (!sub) return;
    // Writers may still hold this subscriber in a snapshot; the flag makes them skip it.
    sub->removed = true;
    // A callback that logs can be entered again on the same thread, so it may be listed more than
    // once. With two nested calls here and one elsewhere, running is 3 and own is 2, and the wait
    // ends when the other thread's call returns.
    int own = 0;
    for (const Subscriber* s : t_inside) own += (s == sub.get());
    r.idle.wait(lock, [&] { return sub->running <= own; });
}

size_t EngineLog::SubscriberCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.subscribers.size();
}

void EngineLog::Message(LogType type, std::string_view message) noexcept {
    std::string trace;
    if (type == LogType::Error || type == LogType::Assert || type == LogType::Exception) {
        try {
            // If the capture fails, the trace stays empty and the message is still sent.
            trace = rt::StackTrace::Capture(1).ToString();
        } catch (...) {
        }
    }
    Message(type, message, trace);
}

void EngineLog::Message(LogType type, std::string_view message, std::string_view stackTrace) noexcept {
    try {
        if (g_console.load(std::memory_order_relaxed)) {
            std::string line;
            // The 16 spare characters cover the brackets, space, newline and longest type name: 4
            // + 9 = 13.
            line.reserve(message.size() + 16);
            line += '[';
            line += TypeName(type);
            line += "] ";
            line += message;
            line += '\n';
            if (!stackTrace.empty()) {
                line += stackTrace;
                line += '\n';
            }
            std::fwrite(line.data(), 1, line.size(), stderr);
        }

        Registry& r = TheRegistry();
        std::vector<std::shared_ptr<Subscriber>> snapshot;
        {
            std::lock_guard lock(r.mutex);
            if (r.subscribers.empty()) return;
            snapshot = r.subscribers;
        }
        const std::string condition(message);
        const std::string trace(stackTrace);
        for (auto& s : snapshot) {
            {
                std::lock_guard lock(r.mutex);
                // Checked under the same lock as the increment, so Unsubscribe either sees this
                // call running or prevents it.
                if (s->removed) continue;
                ++s->running;
            }
            t_inside.push_back(s.get());
            try {
                s->callback(condition, trace, type);
            } catch (...) {
                // A failing subscriber does not stop the others.
            }
            t_inside.pop_back();
            {
                std::lock_guard lock(r.mutex);
                --s->running;
            }
            // All waiters share one condition variable, so each must wake and check its own
            // subscriber.
            r.idle.notify_all();
        }
    } catch (...) {
        // The engine's log never fails its caller.
    }
}

void EngineLog::LogFormat(LogType type, std::string_view format, rt::FormatArgs args) noexcept {
    try {
        std::string text;
        try {
            text = rt::FormatArray(format, args);
        } catch (...) {
            // A malformed format, or an argument that fails to give its text.
            text = std::string(format);
        }
        Message(type, text);
    } catch (...) {
    }
}

void EngineLog::LogException(const std::exception& e) noexcept {
    try {
        // The reference gives the dynamic type, so a derived exception is logged under its own
        // name.
        std::string condition = rt::Demangle(typeid(e).name());
        condition += ": ";
        condition += e.what();
        std::string trace;
        // Other exceptions keep an empty trace; the overload called next does not capture one.
        if (auto* own = dynamic_cast<const rt::Exception*>(&e)) trace = own->stackTrace().ToString();
        Message(LogType::Exception, condition, trace);
    } catch (...) {
    }
}

}  // namespace engine
