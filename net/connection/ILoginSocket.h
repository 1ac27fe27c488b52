#pragma once
// The connection to the game server as the application holds it
// (App::socket). Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "net/connection/LoginState.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace BF::Network {

class ILoginSocket {
public:
    using Result = std::function<void(bool)>;
    using ReplyCallback = std::function<void(const rt::Object&)>;

    virtual ~ILoginSocket() = default;

    virtual LoginState state() const = 0;
    // Opens a transport to `url` ("host:port", "ws://..." or "wss://...")
    // and runs the handshake; `result` is called once on the main thread:
    // true when connected, false on an error, a loss or after `timeout`
    // seconds. Raises unless the state is Null.
    virtual void Connect(const std::string& url, float timeout, Result result) = 0;
    virtual void Close() = 0;

    virtual int16_t SystemModule_MD5_DESCRIPTION() const = 0;
    virtual void SystemModule_MD5_DESCRIPTION(int16_t v) = 0;
    virtual int16_t SystemModule_REQUEST_DESCRIPTION() const = 0;
    virtual void SystemModule_REQUEST_DESCRIPTION(int16_t v) = 0;
    virtual int16_t SystemModule_MODULE() const = 0;
    virtual void SystemModule_MODULE(int16_t v) = 0;
    virtual int16_t AccountModule_MODULE() const = 0;
    virtual void AccountModule_MODULE(int16_t v) = 0;
    virtual const std::function<void()>& OnReconnect() const = 0;
    virtual void OnReconnect(std::function<void()> v) = 0;
    virtual const std::function<void()>& OnNetOffline() const = 0;
    virtual void OnNetOffline(std::function<void()> v) = 0;
    virtual bool isInitModelDataEnd() const = 0;
    virtual void isInitModelDataEnd(bool v) = 0;
    // A request: the reply (decoded as `replyType`) reaches `callback` on
    // the main thread.
    virtual void SendRequest(int module, int cmdid, const rt::Object& message, const rt::Type* replyType,
                             ReplyCallback callback) = 0;
    virtual bool isForcedOffline() const = 0;
    virtual void isForcedOffline(bool v) = 0;
    virtual bool isKickOut() const = 0;
    virtual void isKickOut(bool v) = 0;
    virtual float last_send_timer() const = 0;
};

}  // namespace BF::Network
