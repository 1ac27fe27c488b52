#pragma once
// The router of received messages: replies to requests by serial, pushed
// messages by module and command. It keeps the pending-request table (whose
// oldest entries the connection's watchdog reads) and the handler table.
//
// Threads: requests are added on the main thread; Message runs on the
// receive thread (it decodes there) and posts the delivery to the
// NetDispatcher given at construction; OnMessage, Reg, RegHot, Release and
// Destroy run on the main thread. The pending table, its count and the time
// of the last request are under one lock; the handler table under a
// reader-writer lock, since hot code may register while a receive thread
// routes; the serial counter is atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <unordered_map>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "net/codec/Packet.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace BF::Network {

class NetDispatcher;

class NetMgr : public std::enable_shared_from_this<NetMgr> {
public:
    // Seconds without a reply, counted from the last request added.
    static inline float max_request_timeout = 15.0f;

    class IHandler {
    public:
        virtual ~IHandler() = default;
        // The type the body is decoded into; null: not decoded.
        virtual const rt::Type* type() const = 0;
        virtual void Invoke(IPacket& packet) = 0;
    };

    // The callback of one request: a pooled record. Invoke calls `fun` with
    // the message once; the record goes back to its pool when its delivery
    // ends, whether the delivery invoked it or not.
    class HandlerType final : public IHandler, public IFree {
    public:
        static constexpr bool kLockedPool = true;  // taken on the main thread, freed after delivery
        const rt::Type* type() const override { return type_; }
        void Invoke(IPacket& packet) override;
        void Free() override {
            type_ = nullptr;
            fun = nullptr;
        }
        const rt::Type* type_ = nullptr;
        std::function<void(const rt::Object&)> fun;
    };

    // A method called by reflection: with no parameter, or with one that
    // receives the message.
    class MethofHandler final : public IHandler {
    public:
        // Logs "MethofHandler type:{0} method:{1} parameters:{2}!" for a
        // method of more than one parameter (called then without the message).
        MethofHandler(rt::Object self, const rt::MethodInfo* method);
        const rt::Type* type() const override { return type_; }
        void Invoke(IPacket& packet) override;

        const rt::Object self;
        const rt::MethodInfo* const methodInfo;

    private:
        const rt::Type* type_ = nullptr;
    };

    // One pending request.
    class RPCData final : public IFree {
    public:
        static constexpr bool kLockedPool = true;
        void Free() override {
            isShowWaiting = false;
            handler.reset();
        }
        bool isShowWaiting = false;
        Buff<HandlerType>::Ptr handler;
    };

    // What routing found: a registered handler or a request's own record.
    struct Route {
        std::shared_ptr<IHandler> shared;
        Buff<HandlerType>::Ptr pooled;
        IHandler* get() const { return pooled ? static_cast<IHandler*>(pooled.get()) : shared.get(); }
        explicit operator bool() const { return get() != nullptr; }
    };

    using Callback = std::function<void(const rt::Object&)>;
    using Delivery = std::function<void(IHandler&, Packet&)>;

    // Routed messages are posted to `dispatcher`; without one they are
    // logged and dropped. Held by a shared pointer (deliveries keep a weak
    // one, so a delivery after the router is gone does nothing).
    explicit NetMgr(std::shared_ptr<NetDispatcher> dispatcher = nullptr);
    ~NetMgr();
    NetMgr(const NetMgr&) = delete;
    NetMgr& operator=(const NetMgr&) = delete;

    static constexpr int32_t Combine(int32_t module, int32_t cmdid) {
        return int32_t((uint32_t(module) << 16) | (uint32_t(cmdid) & 0xFFFFu));
    }
    // The inverse of Combine: the high and the low 16 bits.
    static constexpr void Get(int32_t key, int16_t& module, int16_t& cmdid) {
        module = int16_t(uint32_t(key) >> 16);
        cmdid = int16_t(uint32_t(key) & 0xFFFFu);
    }

    // The next serial (atomic): 2 first.
    int64_t GetNextSN();
    int64_t lastSN() const { return lastSN_.load(std::memory_order_acquire); }
    // Records a pending request; raises the busy overlay first when asked.
    void AddMessageRec(int64_t sn, const rt::Type* type, Callback callback, bool isShowWaiting);
    // Drops the pending request of serial sn (a request that never left),
    // lowering its busy count; false when none is pending.
    bool RemoveMessageRec(int64_t sn);

    // Keeps the first handler of a key ("module:{0} cmdid:{1} repate!").
    void Reg(int module, int cmdid, rt::Object self, const rt::MethodInfo* method);
    // Replaces any handler of the key with a static method.
    void RegHot(int module, int cmdid, const rt::MethodInfo* method);
    // Any handler (framework code); replaces. Null removes the key.
    void Reg(int module, int cmdid, std::shared_ptr<IHandler> handler);

    // Receive thread: the request's record for a known serial (removed from
    // the table), else the handler of module and command, else nothing.
    Route GetHandler(const Packet& packet, bool& isHideWaiting);
    // Receive thread: routes, decodes the body (bytes[start, start+length))
    // with the handler's type and posts the delivery.
    void Message(Packet& packet, std::span<const uint8_t> bytes, int start, int length);
    // Main thread: lowers the busy overlay once when asked, then runs
    // OnRecMessage; what it throws is logged "module:{0} handler invoke error!".
    void OnMessage(IHandler& handler, Packet& packet, bool isHideWaiting);

    // A reply is overdue: requests are pending and the last one was added
    // max_request_timeout seconds ago or more. Logs the pending serials.
    bool isNetTimeout();
    int32_t rpcHandlerCount() const;
    float last_request_time() const;

    // Drops every pending request, lowering the busy overlay once for each
    // that raised it.
    void Release();
    // Release, no handlers, serials from 2 again.
    void Destroy();

    // The delivery action (main thread); typically calls handler.Invoke(packet).
    Delivery OnRecMessage;

private:
    const std::shared_ptr<NetDispatcher> dispatcher_;

    mutable std::mutex rpcLock_;  // RPCHandler, rpcHandlerCount_, last_request_time_
    std::unordered_map<int64_t, Buff<RPCData>::Ptr> RPCHandler;
    int32_t rpcHandlerCount_ = 0;
    float last_request_time_ = 0;

    mutable std::shared_mutex handlersLock_;
    std::unordered_map<int32_t, std::shared_ptr<IHandler>> handlers;

    std::atomic<int64_t> lastSN_{1};
};

}  // namespace BF::Network
