/*
 * Matches incoming packets to the code waiting for them and carries the decoded result across
 * threads. AddMessageRec stores a request's callback under its serial; when the reply arrives,
 * Message has GetHandler take that record out of the table, or look up a registered handler by
 * module and command. The body is decoded to the handler's type, wrapped in a pooled task and
 * posted, and the task later calls OnMessage. The busy count raised with a request travels as a
 * flag from record to task, so whoever ends up holding the record lowers it once.
 */
#include "net/connection/NetMgr.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtocolHelper.h"
#include "net/connection/BusyOverlay.h"
#include "net/connection/NetDispatcher.h"

namespace BF::Network {

namespace {

// One routed message on its way to the main thread: pooled, so routing
// allocates nothing once the pools are warm.
class DeliveryTask final : public TS::IHandler {
public:
    static constexpr bool kLockedPool = true;

    // The exchange clears the flag before OnMessage lowers the overlay, so Free does not lower it
    // again. If the router is gone or the route is empty, the flag stays set and Free does the
    // lowering instead.
    void OnCall() override {
        if (std::shared_ptr<NetMgr> mgr = netMgr.lock()) {
            if (IHandler* h = route.get()) mgr->OnMessage(*h, packet, std::exchange(isHideWaiting, false));
        }
    }
    std::string DebugInfo() override { return "NetMgr.OnMessage " + packet.toString(); }
    void Recycle() override { Buff<DeliveryTask>::Free(std::unique_ptr<DeliveryTask>(this)); }
    void Free() override {
        // Dropped undelivered (the queue released or destroyed): the busy
        // overlay its request raised still comes down.
        if (isHideWaiting) BusyOverlay::HideCount(1);
        netMgr.reset();
        route.shared.reset();
        route.pooled.reset();  // the request's record back to its pool
        // Lets go of the decoded message, which an idle task in the pool would otherwise keep
        // alive.
        packet = Packet();
        isHideWaiting = false;
    }

    using IHandler = NetMgr::IHandler;
    std::weak_ptr<NetMgr> netMgr;
    NetMgr::Route route;
    Packet packet;
    // True while this task still owes the busy overlay one lowering.
    bool isHideWaiting = false;
};

}  // namespace

void NetMgr::HandlerType::Invoke(IPacket& packet) {
    // Once: a second call finds no callback.
    std::function<void(const rt::Object&)> f = std::move(fun);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly; the
    // test on a second call relies on that.
    fun = nullptr;
    if (f) f(packet.obj());
}

NetMgr::MethofHandler::MethofHandler(rt::Object self_, const rt::MethodInfo* method)
    : self(std::move(self_)), methodInfo(method) {
    if (!methodInfo) return;
    const auto& params = methodInfo->Parameters();
    if (params.size() == 1) {
        type_ = params[0];
    } else if (params.size() > 1) {
        const rt::Type* owner = methodInfo->DeclaringType();
        Log::Error("MethofHandler type:{0} method:{1} parameters:{2}!", owner ? owner->FullName() : "null",
                   methodInfo->Name(), int(params.size()));
    }
}

void NetMgr::MethofHandler::Invoke(IPacket& packet) {
    if (!methodInfo) return;
    // No type means the method takes no parameter or more than one; both are called with an empty
    // argument list.
    if (!type_) {
        methodInfo->Invoke(self, {});
        return;
    }
    // A list of its own per call, so a handler that routes another message
    // inside its call cannot see this one's argument replaced.
    const rt::Object args[1] = {packet.obj()};
    methodInfo->Invoke(self, args);
}

NetMgr::NetMgr(std::shared_ptr<NetDispatcher> dispatcher) : dispatcher_(std::move(dispatcher)) {}

NetMgr::~NetMgr() = default;

int64_t NetMgr::GetNextSN() { return lastSN_.fetch_add(1, std::memory_order_acq_rel) + 1; }

// Both records are filled before the lock is taken, so the receive thread can't find a half-built
// entry in the table.
void NetMgr::AddMessageRec(int64_t sn, const rt::Type* type, Callback callback, bool isShowWaiting) {
    if (isShowWaiting) BusyOverlay::Show();
    Buff<HandlerType>::Ptr handler = Buff<HandlerType>::Get();
    handler->type_ = type;
    handler->fun = std::move(callback);
    Buff<RPCData>::Ptr data = Buff<RPCData>::Get();
    data->isShowWaiting = isShowWaiting;
    data->handler = std::move(handler);
    Buff<RPCData>::Ptr replaced;
    {
        std::lock_guard lock(rpcLock_);
        // Each new request restarts the timeout for all pending ones. With the default of 15
        // seconds, requests added at 0 and 10 are reported overdue from 25 on, not from 15.
        last_request_time_ = TimeReal::realtimeSinceStartup();
        auto [it, added] = RPCHandler.try_emplace(sn);
        // The count grows only for a new key; replacing an entry leaves the number pending
        // unchanged.
        if (added) ++rpcHandlerCount_;
        else replaced = std::move(it->second);  // a serial used twice: the newer request wins
        it->second = std::move(data);
    }
    if (replaced) {
        Log::Error("AddMessageRec sn:{0} is already pending; the newer request replaces it", sn);
        if (replaced->isShowWaiting) BusyOverlay::HideCount(1);
        Buff<RPCData>::Free(std::move(replaced));
    }
}

// The record is erased under the lock, so either this call or GetHandler obtains it, not both. On
// false the busy count is left alone, since a reply that took the record carries the flag with it.
bool NetMgr::RemoveMessageRec(int64_t sn) {
    Buff<RPCData>::Ptr data;
    {
        std::lock_guard lock(rpcLock_);
        auto it = RPCHandler.find(sn);
        if (it == RPCHandler.end()) return false;
        data = std::move(it->second);
        RPCHandler.erase(it);
        --rpcHandlerCount_;
    }
    if (data->isShowWaiting) BusyOverlay::HideCount(1);
    Buff<RPCData>::Free(std::move(data));
    return true;
}

void NetMgr::Reg(int module, int cmdid, rt::Object self, const rt::MethodInfo* method) {
    // The module fills the high 16 bits and the command the low 16: module 2, command 5 gives
    // 131077.
    const int32_t key = Combine(module, cmdid);
    std::unique_lock lock(handlersLock_);
    if (handlers.count(key)) {
        lock.unlock();
        Log::Error("module:{0} cmdid:{1} repate!", NetProto::Help::GetModuleName(int16_t(module)), cmdid);
        return;
    }
    handlers[key] = std::make_shared<MethofHandler>(std::move(self), method);
}

void NetMgr::RegHot(int module, int cmdid, const rt::MethodInfo* method) {
    // Goes through the overload that replaces, unlike the reflection overload, which keeps the
    // first handler. The empty object stands for the missing instance of a static method.
    Reg(module, cmdid, std::make_shared<MethofHandler>(rt::Object(), method));
}

void NetMgr::Reg(int module, int cmdid, std::shared_ptr<IHandler> handler) {
    const int32_t key = Combine(module, cmdid);
    std::shared_ptr<IHandler> old;  // dropped outside the lock
    // Declared after `old`, so it is destroyed first: the lock is released before the replaced
    // handler's destructor can run.
    std::unique_lock lock(handlersLock_);
    auto it = handlers.find(key);
    if (it != handlers.end()) old = std::move(it->second);
    if (handler) handlers[key] = std::move(handler);
    else if (it != handlers.end()) handlers.erase(it);
}

NetMgr::Route NetMgr::GetHandler(const Packet& packet, bool& isHideWaiting) {
    isHideWaiting = false;
    Route route;
    // Serial 0 marks a one-way message and goes straight to the handler table. A positive serial
    // with no pending record, such as a second reply to the same request, is logged and then tried
    // there too.
    if (packet.sn() > 0) {
        Buff<RPCData>::Ptr data;
        {
            std::lock_guard lock(rpcLock_);
            auto it = RPCHandler.find(packet.sn());
            if (it != RPCHandler.end()) {
                data = std::move(it->second);
                RPCHandler.erase(it);
                --rpcHandlerCount_;
            }
        }
        if (data) {
            isHideWaiting = data->isShowWaiting;
            // Moved out before the record is freed, because RPCData::Free resets its handler.
            route.pooled = std::move(data->handler);
            Buff<RPCData>::Free(std::move(data));
            return route;
        }
        Log::Error("sn:{0} module:{1} cmd:{2} 查找处理回调失败!", packet.sn(),
                   NetProto::Help::GetModuleName(packet.moduleid()), packet.cmdid());
    }
    {
        std::shared_lock lock(handlersLock_);
        auto it = handlers.find(Combine(packet.moduleid(), packet.cmdid()));
        // Copying the shared pointer keeps the handler alive until delivery, even if Reg replaces
        // or removes it meanwhile.
        if (it != handlers.end()) route.shared = it->second;
    }
    if (!route.shared)
        Log::Error("moduleid:{0} cmdid:{1} not find handler!", NetProto::Help::GetModuleName(packet.moduleid()),
                   packet.cmdid());
    return route;
}

void NetMgr::Message(Packet& packet, std::span<const uint8_t> bytes, int start, int length) {
    bool isHideWaiting = false;
    Route route = GetHandler(packet, isHideWaiting);
    IHandler* handler = route.get();
    // Nothing to lower here: the flag is set only along with a pending record, and AddMessageRec
    // gives each of those a handler.
    if (!handler) return;
    packet.obj(ProtocolHelper::DeserializeObject(handler->type(), bytes, start, length));
    if (!dispatcher_) {
        Log::Error("NetMgr.Message {0}: no delivery queue!", packet.toString());
        if (isHideWaiting) BusyOverlay::HideCount(1);
        return;
    }
    std::unique_ptr<DeliveryTask> task = Buff<DeliveryTask>::Get();
    task->netMgr = weak_from_this();
    task->route = std::move(route);
    task->packet = packet;
    task->isHideWaiting = isHideWaiting;
    // Ownership passes from the unique_ptr to the queue's pointer; Recycle wraps the task again to
    // return it to its pool.
    dispatcher_->Post(PoolPtr<TS::IHandler>(task.release()));
}

void NetMgr::OnMessage(IHandler& handler, Packet& packet, bool isHideWaiting) {
    // Lowered before the handler runs, so a handler that throws still leaves the busy count right.
    if (isHideWaiting) BusyOverlay::HideCount(1);
    try {
        // Thrown inside the try, so a missing delivery action is logged like a failing handler.
        if (!OnRecMessage) throw std::runtime_error("NetMgr.OnRecMessage is not set");
        OnRecMessage(handler, packet);
    } catch (...) {
        Log::Error("module:{0} handler invoke error!", packet.toString());
        Log::Exception(std::current_exception());
    }
}

bool NetMgr::isNetTimeout() {
    {
        std::lock_guard lock(rpcLock_);
        if (rpcHandlerCount_ <= 0) return false;
        if (TimeReal::realtimeSinceStartup() - last_request_time_ < max_request_timeout) return false;
    }
    std::string text;
    {
        std::lock_guard lock(rpcLock_);
        // Checked again because replies may have emptied the table between the two locks. The text
        // is built under the lock and logged after it.
        if (rpcHandlerCount_ <= 0) return false;
        text = "协议响应超时处理!\nRPCHandler:" + std::to_string(rpcHandlerCount_);
        for (const auto& entry : RPCHandler) text += "\nsn:" + std::to_string(entry.first);
    }
    Log::Error(text);
    return true;
}

int32_t NetMgr::rpcHandlerCount() const {
    std::lock_guard lock(rpcLock_);
    return rpcHandlerCount_;
}

float NetMgr::last_request_time() const {
    std::lock_guard lock(rpcLock_);
    return last_request_time_;
}

// Replies already routed are not affected: GetHandler took their records out of the table, and
// their tasks still deliver them.
void NetMgr::Release() {
    std::unordered_map<int64_t, Buff<RPCData>::Ptr> dropped;
    int shown = 0;
    {
        std::lock_guard lock(rpcLock_);
        dropped.swap(RPCHandler);
        rpcHandlerCount_ = 0;
    }
    // Records go back to their pools outside the lock: a callback's captures
    // may run code of their own when they are destroyed.
    for (auto& entry : dropped) {
        if (entry.second->isShowWaiting) ++shown;
        Buff<RPCData>::Free(std::move(entry.second));
    }
    if (shown > 0) BusyOverlay::HideCount(shown);
}

void NetMgr::Destroy() {
    Release();
    std::unordered_map<int32_t, std::shared_ptr<IHandler>> dropped;
    {
        std::unique_lock lock(handlersLock_);
        dropped.swap(handlers);
    }
    // Serials restart only after Release has emptied the table, so a reused number does not meet
    // an old pending request.
    lastSN_.store(1, std::memory_order_release);
}

}  // namespace BF::Network
