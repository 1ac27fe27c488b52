#pragma once
// The interface of action queues: an action with up to three bound values is
// posted from any thread and run later on the thread that drains the queue.
#include <functional>
#include <type_traits>
#include <utility>

#include "core/handlers/IHandler.h"
#include "core/handlers/TSHandler.h"

namespace BF {

class IDispatcher {
public:
    virtual ~IDispatcher() = default;

    void Message(std::function<void()> action) { Post(TS::Handler<>::Create(std::move(action))); }
    template <class T>
    void Message(std::type_identity_t<std::function<void(T)>> action, T obj) {
        Post(TS::Handler<T>::Create(std::move(action), std::move(obj)));
    }
    template <class T1, class T2>
    void Message(std::type_identity_t<std::function<void(T1, T2)>> action, T1 t1, T2 t2) {
        Post(TS::Handler<T1, T2>::Create(std::move(action), std::move(t1), std::move(t2)));
    }
    template <class T1, class T2, class T3>
    void Message(std::type_identity_t<std::function<void(T1, T2, T3)>> action, T1 t1, T2 t2, T3 t3) {
        Post(TS::Handler<T1, T2, T3>::Create(std::move(action), std::move(t1), std::move(t2), std::move(t3)));
    }

    // Queues a prepared handler; every Message form ends here. Null is ignored.
    virtual void Post(PoolPtr<TS::IHandler> handler) = 0;
};

}  // namespace BF
