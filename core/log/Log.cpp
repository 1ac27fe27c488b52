/*
 * Routes log entries to the current sink, held in one atomic pointer that starts at a sink
 * dropping everything. An entry reads the pointer once, stops if it is null, and calls the sink
 * inside Guarded so that nothing it throws gets out. Set does not wait for entries in progress, so
 * a replaced sink must stay alive until they have returned.
 */
#include "core/log/Log.h"

#include <atomic>

#include "core/log/LogSinks.h"

namespace {

EmptyLogInstance g_empty;
std::atomic<ILog*> g_active{&g_empty};

template <class Fn>
void Guarded(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace

// Release pairs with the acquire in active, so a thread that sees the new pointer also sees the
// sink fully built.
void Log::Set(ILog* sink) { g_active.store(sink, std::memory_order_release); }

ILog* Log::active() { return g_active.load(std::memory_order_acquire); }

void Log::SetOrrin() {
    // Static because Set stores only the address; a local object would be gone when this returns.
    static OrrinLogInstance orrin;
    Set(&orrin);
}

void Log::Forward(engine::LogType level, std::string_view text) noexcept {
    ILog* sink = active();
    if (!sink) return;
    Guarded([&] {
        switch (level) {
            case engine::LogType::Warning: sink->Warning(text); break;
            case engine::LogType::Error: sink->Error(text); break;
            default: sink->Debug(text); break;
        }
    });
}

void Log::Forward(engine::LogType level, std::string_view format, rt::FormatArgs a) noexcept {
    ILog* sink = active();
    if (!sink) return;
    Guarded([&] {
        auto call = [&](auto one, auto two, auto three, auto many) {
            // Turns the array back into the sink's fixed shapes: two arguments reach the
            // two-argument overload, while none, or four and more, go to the array form, so a[0]
            // is not read from an empty array.
            switch (a.size()) {
                case 1: one(); break;
                case 2: two(); break;
                case 3: three(); break;
                default: many(); break;
            }
        };
        switch (level) {
            case engine::LogType::Warning:
                call([&] { sink->Warning(format, a[0]); }, [&] { sink->Warning(format, a[0], a[1]); },
                     [&] { sink->Warning(format, a[0], a[1], a[2]); }, [&] { sink->Warning(format, a); });
                break;
            case engine::LogType::Error:
                call([&] { sink->Error(format, a[0]); }, [&] { sink->Error(format, a[0], a[1]); },
                     [&] { sink->Error(format, a[0], a[1], a[2]); }, [&] { sink->Error(format, a); });
                break;
            default:
                call([&] { sink->Debug(format, a[0]); }, [&] { sink->Debug(format, a[0], a[1]); },
                     [&] { sink->Debug(format, a[0], a[1], a[2]); }, [&] { sink->Debug(format, a); });
                break;
        }
    });
}

void Log::Exception(const std::exception& e) {
    ILog* sink = active();
    if (!sink) return;
    Guarded([&] { sink->Exception(e); });
}

void Log::Exception(std::exception_ptr e) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is dropped first.
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Exception(ex);
    } catch (...) {
        Exception(std::runtime_error("unknown exception"));
    }
}
