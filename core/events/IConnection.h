#pragma once
// The contract between an event and its subscriptions.
#include <cstdint>

#include "core/events/EventArg.h"
#include "runtime/RefCounted.h"

namespace BF::Ev {

// One subscription, also the handle its subscriber keeps. Each Subscriber form
// returns whether the fire walk goes on to the next subscriber.
class IConnection : public rt::RefCounted {
public:
    virtual int32_t group() const = 0;
    virtual bool Subscriber() = 0;
    virtual bool Subscriber(const Arg& p) = 0;
    virtual bool Subscriber(const Arg& x, const Arg& y) = 0;
    virtual bool connected() const = 0;
    // Ends the subscription; safe during a fire, also from its own callback.
    virtual void disconnect() = 0;
};

class IEvent {
public:
    // Removes the connection from the event; whether it was there.
    virtual bool unsubscribe(IConnection* connection) = 0;

protected:
    ~IEvent() = default;
};

// An object that subscribes with all three arities at once.
class IAction : public rt::RefCounted {
public:
    virtual void Action() = 0;
    virtual void Action(const Arg& p) = 0;
    virtual void Action(const Arg& x, const Arg& y) = 0;
};

}  // namespace BF::Ev
