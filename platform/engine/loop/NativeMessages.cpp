/*
 * Queues text messages under a mutex and sends them to scene objects found by name. Post appends,
 * and Deliver, called from the player's Input phase, swaps the whole queue out and works through
 * its own copy.
 */
#include "engine/loop/NativeMessages.h"

#include <mutex>
#include <vector>

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"

namespace engine {
namespace {

struct Queued {
    std::string object, method, message;
};

std::mutex g_lock;
std::vector<Queued> g_queue;

}  // namespace

void NativeMessages::Post(std::string objectName, std::string method, std::string message) {
    std::lock_guard lock(g_lock);
    g_queue.push_back({std::move(objectName), std::move(method), std::move(message)});
}

size_t NativeMessages::Deliver() {
    // The lock is free while methods run, so one of them may post again; that message waits for
    // the next Deliver.
    std::vector<Queued> taken;
    {
        std::lock_guard lock(g_lock);
        taken.swap(g_queue);
    }
    for (auto& m : taken) {
        try {
            SceneObject* go = SceneObject::Find(m.object);
            if (!go) {
                ReportError("SendMessage: object {0} not found! (message {1})", m.object, m.method);
                continue;
            }
            go->SendMessage(m.method, rt::Object::FromString(std::move(m.message)));
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    // Messages whose object was not found or whose method threw are counted too.
    return taken.size();
}

size_t NativeMessages::Pending() {
    std::lock_guard lock(g_lock);
    return g_queue.size();
}

void NativeMessages::Clear() {
    // Declared before the lock, so the dropped strings are freed after the mutex is released.
    std::vector<Queued> dropped;
    std::lock_guard lock(g_lock);
    dropped.swap(g_queue);
}

}  // namespace engine
