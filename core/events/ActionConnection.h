#pragma once
// The subscription records an Event creates, one class per kind of callback.
// Predicates (ActionConnection) decide whether the walk goes on; actions
// (ActionConnectionNo) and IAction objects (EAction) always let it go on.
// Forms with arguments convert each Arg to their parameter type; a missing or
// mismatched argument is reported with the texts below.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/events/EventArg.h"
#include "core/events/IConnection.h"
#include "core/log/Log.h"
#include "core/util/UtilityDelegate.h"
#include "runtime/Format.h"

namespace BF::Ev {

class Event;

// A callback that may be cleared from inside its own call: the clearing is
// then held back until the call returns, so the running callback stays valid.
template <class F>
class CallbackSlot {
public:
    explicit CallbackSlot(F f) : fn_(std::move(f)) {}
    bool set() const noexcept { return static_cast<bool>(fn_) && !cleared_; }
    void clear() {
        if (calls_ > 0) {
            cleared_ = true;
        } else {
            F none{};
            std::swap(fn_, none);
        }
    }
    const F& fn() const noexcept { return fn_; }
    // Runs g(callback) with the callback kept alive for the call.
    template <class G>
    decltype(auto) with(G&& g) {
        struct Guard {
            CallbackSlot& s;
            ~Guard() {
                if (--s.calls_ == 0 && s.cleared_) {
                    F none{};
                    std::swap(s.fn_, none);
                    s.cleared_ = false;
                }
            }
        } guard{*this};
        ++calls_;
        return g(fn_);
    }

private:
    F fn_;
    int calls_ = 0;
    bool cleared_ = false;
};

// State shared by every connection: the group and the owning event.
class ConnectionBase : public IConnection {
public:
    int32_t group() const override { return m_group; }
    void disconnect() override {
        // The event's list may hold the last reference; keep this alive.
        rt::Ref<IConnection> keep;
        if (RefCountValue() > 0) keep = rt::Ref<IConnection>(this);
        if (IEvent* ev = std::exchange(m_event, nullptr)) ev->unsubscribe(this);
        clearAction();
    }

protected:
    ConnectionBase(int32_t group, IEvent* ev) : m_group(group), m_event(ev) {}
    virtual void clearAction() = 0;

    int32_t m_group;
    IEvent* m_event;  // not owned; cleared by the event when it goes away

private:
    friend class Event;
};

namespace detail {
[[noreturn]] inline void Throw(std::string text) {
    throw std::runtime_error(std::move(text));
}
}  // namespace detail

template <class... P>
class ActionConnection;
template <class... P>
class ActionConnectionNo;

// Predicate without argument; arguments of a fire are ignored.
template <>
class ActionConnection<> final : public ConnectionBase {
public:
    using Callback = std::function<bool()>;
    ActionConnection(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override { return Call(); }
    bool Subscriber(const Arg&) override { return Call(); }
    bool Subscriber(const Arg&, const Arg&) override { return Call(); }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    bool Call() {
        if (!m_action.set()) return true;
        return m_action.with([](const Callback& f) { return f(); });
    }
    CallbackSlot<Callback> m_action;
};

// Action without argument; arguments of a fire are ignored.
template <>
class ActionConnectionNo<> final : public ConnectionBase {
public:
    using Callback = std::function<void()>;
    ActionConnectionNo(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override { return Call(); }
    bool Subscriber(const Arg&) override { return Call(); }
    bool Subscriber(const Arg&, const Arg&) override { return Call(); }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    bool Call() {
        if (m_action.set()) m_action.with([](const Callback& f) { f(); });
        return true;
    }
    CallbackSlot<Callback> m_action;
};

// An IAction object: each arity goes to its own Action form.
class EAction final : public ConnectionBase {
public:
    EAction(int32_t group, rt::Ref<IAction> action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override {
        if (m_action.set()) m_action.with([](const rt::Ref<IAction>& a) { a->Action(); });
        return true;
    }
    bool Subscriber(const Arg& p) override {
        if (m_action.set()) m_action.with([&](const rt::Ref<IAction>& a) { a->Action(p); });
        return true;
    }
    bool Subscriber(const Arg& x, const Arg& y) override {
        if (m_action.set()) m_action.with([&](const rt::Ref<IAction>& a) { a->Action(x, y); });
        return true;
    }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    CallbackSlot<rt::Ref<IAction>> m_action;
};

// Predicate of one argument; a second argument is ignored.
template <class P>
class ActionConnection<P> final : public ConnectionBase {
public:
    using Callback = std::function<bool(const P&)>;
    ActionConnection(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override {
        detail::Throw(
            rt::Format("Subscriber<{0}>() Method:{1}", ShortName<P>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg& p) override { return Call(p); }
    bool Subscriber(const Arg& x, const Arg&) override { return Call(x); }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    bool Call(const Arg& a) {
        if (!m_action.set()) return true;
        std::optional<P> scratch;
        const P& v = ArgCast<P>(a, scratch);
        return m_action.with([&](const Callback& f) { return f(v); });
    }
    CallbackSlot<Callback> m_action;
};

// Action of one argument. It reports its own failures and always lets the walk
// go on: a mismatched argument is logged and the action is not called.
template <class P>
class ActionConnectionNo<P> final : public ConnectionBase {
public:
    using Callback = std::function<void(const P&)>;
    ActionConnectionNo(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override {
        detail::Throw(rt::Format("Subscriber<{0}> Method:{1}", ShortName<P>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg& p) override {
        if (!m_action.set()) return true;
        std::optional<P> scratch;
        const P* v = nullptr;
        try {
            v = &ArgCast<P>(p, scratch);
        } catch (const std::exception& e) {
            Log::Error("type {0} not to {1} {2} error!", p.typeName(), ShortName<P>(),
                       Utility::GetDelegateInfo(m_action.fn()));
            Log::Exception(e);
            return true;
        }
        try {
            m_action.with([&](const Callback& f) { f(*v); });
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        return true;
    }
    bool Subscriber(const Arg& x, const Arg&) override {
        if (!m_action.set()) return true;
        try {
            std::optional<P> scratch;
            const P& v = ArgCast<P>(x, scratch);
            m_action.with([&](const Callback& f) { f(v); });
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        return true;
    }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    CallbackSlot<Callback> m_action;
};

// Predicate of two arguments.
template <class P1, class P2>
class ActionConnection<P1, P2> final : public ConnectionBase {
public:
    using Callback = std::function<bool(const P1&, const P2&)>;
    ActionConnection(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override {
        detail::Throw(rt::Format("Subscriber<{0},{1}>.Subscriber Method:{2}", ShortName<P1>(),
                                 ShortName<P2>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg&) override {
        detail::Throw(rt::Format("Subscriber<{0},{1}>.Subscriber(object p) Method:{2}", ShortName<P1>(),
                                 ShortName<P2>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg& x, const Arg& y) override {
        if (!m_action.set()) return true;
        std::optional<P1> s1;
        std::optional<P2> s2;
        const P1& a = ArgCast<P1>(x, s1);
        const P2& b = ArgCast<P2>(y, s2);
        return m_action.with([&](const Callback& f) { return f(a, b); });
    }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    CallbackSlot<Callback> m_action;
};

// Action of two arguments.
template <class P1, class P2>
class ActionConnectionNo<P1, P2> final : public ConnectionBase {
public:
    using Callback = std::function<void(const P1&, const P2&)>;
    ActionConnectionNo(int32_t group, Callback action, IEvent* ev)
        : ConnectionBase(group, ev), m_action(std::move(action)) {}
    bool Subscriber() override {
        detail::Throw(rt::Format("Subscriber<{0}, {1}>.Subscriber Method:{2}", ShortName<P1>(),
                                 ShortName<P2>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg&) override {
        detail::Throw(rt::Format("Subscriber<{0}, {1}>.Subscriber(object p) Method:{2}", ShortName<P1>(),
                                 ShortName<P2>(), Utility::GetDelegateInfo(m_action.fn())));
    }
    bool Subscriber(const Arg& x, const Arg& y) override {
        if (!m_action.set()) return true;
        std::optional<P1> s1;
        std::optional<P2> s2;
        const P1& a = ArgCast<P1>(x, s1);
        const P2& b = ArgCast<P2>(y, s2);
        m_action.with([&](const Callback& f) { f(a, b); });
        return true;
    }
    bool connected() const override { return m_action.set(); }

protected:
    void clearAction() override { m_action.clear(); }

private:
    CallbackSlot<Callback> m_action;
};

}  // namespace BF::Ev
