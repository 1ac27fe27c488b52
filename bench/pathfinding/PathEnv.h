#pragma once
// The application of the path-finding benchmarks: one per program, with a
// main queue the benchmarks pump by hand, and the framework's registrations
// (the router's slots) made.
#include <memory>

#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "runtime/Registry.h"

namespace benchpath {

struct Env {
    BF::App app;
    std::shared_ptr<BF::MsgDispatcher> main = std::make_shared<BF::MsgDispatcher>();
    Env() {
        rt::Registry::Instance().Framework();
        app.mainDispatcher(main);
    }
};

inline Env& GetEnv() {
    static Env env;
    return env;
}

}  // namespace benchpath
