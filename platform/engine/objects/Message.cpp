/*
 * Turns message names into small numeric ids and back, through one table shared by all threads
 * under a mutex. Of adds a name it doesn't know, while Find gives id 0 and leaves the table alone.
 */
#include "engine/objects/Message.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace engine {
namespace {

// Interned names; ids are positions, from 1. The engine's own messages come
// first, in the order of their constants in Message.h.
struct Names {
    std::mutex mutex;
    std::deque<std::string> texts;  // stable: text() hands out views
    // The keys are views into texts, so a stored string must not be changed or removed while its
    // key is here.
    std::unordered_map<std::string_view, uint32_t> ids;

    Names() {
        for (const char* n : {"OnBeforeTransformParentChanged", "OnTransformParentChanged",
                              "OnTransformChildrenChanged", "OnRectTransformDimensionsChange",
                              "OnRectTransformRemoved", "OnCanvasGroupChanged",
                              "OnDidApplyAnimationProperties"})
            Add(n);
    }
    uint32_t Add(std::string_view name) {
        texts.emplace_back(name);
        // Taken after the append, so the first name gets 1 and 0 stays free for "no name".
        auto id = static_cast<uint32_t>(texts.size());
        ids.emplace(texts.back(), id);
        return id;
    }
};
Names& TheNames() {
    static Names names;
    return names;
}

}  // namespace

MessageName MessageName::Of(std::string_view name) {
    auto& n = TheNames();
    // Held across both lookup and Add, so two threads bringing the same new name get one id.
    std::lock_guard lock(n.mutex);
    auto it = n.ids.find(name);
    return MessageName(it != n.ids.end() ? it->second : n.Add(name));
}

MessageName MessageName::Find(std::string_view name) noexcept {
    auto& n = TheNames();
    std::lock_guard lock(n.mutex);
    auto it = n.ids.find(name);
    return MessageName(it != n.ids.end() ? it->second : 0);
}

std::string_view MessageName::text() const noexcept {
    auto& n = TheNames();
    std::lock_guard lock(n.mutex);
    // The view stays valid after the lock is released because texts only grows.
    return id != 0 && id <= n.texts.size() ? std::string_view(n.texts[id - 1]) : std::string_view();
}

}  // namespace engine
