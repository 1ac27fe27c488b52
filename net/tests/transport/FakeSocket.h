#pragma once
// A scripted stream socket for the transport tests: each operation either
// completes at once with a planned outcome or stays pending until the test
// completes it, so both branches of every operation are reachable and the
// order of events is the test's.
#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "TransportSupport.h"
#include "net/transport/StreamSocket.h"

namespace nettest {

using BF::Network::AddressFamily;
using BF::Network::IStreamSocket;
using BF::Network::SocketResult;


inline SocketResult Ok(size_t bytes = 0) { return {0, {}, bytes}; }
inline SocketResult Err(int code, const char* name) { return {code, name, 0}; }

class FakeSocket final : public IStreamSocket {
public:
    // A planned outcome: at once (with the result, and for a receive the
    // bytes), or pending.
    struct Plan {
        bool atOnce = false;
        SocketResult result;
        Bytes data;            // receive: the bytes delivered
        size_t accept = 0;     // send at once: bytes taken (0: all offered)
    };
    std::deque<Plan> connects, receives, sends;
    static Plan AtOnce(SocketResult r, Bytes data = {}) { return Plan{true, std::move(r), std::move(data), 0}; }

    // Every send offered, with the bytes offered.
    std::vector<Bytes> offered;
    int receiveCalls = 0;
    int closeCalls = 0;
    bool connected = false;

    bool ConnectAsync(const std::string&, int, AddressFamily, Completion done, SocketResult& result) override {
        Plan p = Take(connects);
        if (!p.atOnce) {
            pendingConnect = std::move(done);
            return true;
        }
        connected = p.result.ok();
        result = p.result;
        return false;
    }
    bool ReceiveAsync(std::span<uint8_t> buffer, Completion done, SocketResult& result) override {
        ++receiveCalls;
        if (closed) {
            result = Err(ECANCELED, "ECANCELED");
            return false;
        }
        Plan p = Take(receives);
        if (!p.atOnce) {
            pendingReceive = Pending{std::move(done), buffer};
            return true;
        }
        result = Fill(buffer, p);
        return false;
    }
    bool SendAsync(std::span<const uint8_t> bytes, Completion done, SocketResult& result) override {
        offered.emplace_back(bytes.begin(), bytes.end());
        Plan p = Take(sends, true);
        if (!p.atOnce) {
            pendingSend = PendingSend{std::move(done), bytes.size()};
            return true;
        }
        result = p.result;
        if (result.ok()) result.bytes = p.accept ? p.accept : bytes.size();
        return false;
    }
    bool Connected() const override { return connected && !closed; }
    void Shutdown() override {}
    void Close() override {
        ++closeCalls;
        closed = true;
        // As a real socket: a pending receive ends with an error.
        if (pendingReceive) {
            auto p = std::move(*pendingReceive);
            pendingReceive.reset();
            p.done(Err(ECANCELED, "ECANCELED"));
        }
    }
    std::string RemoteAddress() const override { return "127.0.0.1"; }
    int RemotePort() const override { return 9000; }

    // ---- completing pending operations
    void CompleteConnect(SocketResult r) {
        connected = r.ok();
        auto done = std::move(*pendingConnect);
        pendingConnect.reset();
        done(r);
    }
    void Deliver(const Bytes& data) {
        auto p = std::move(*pendingReceive);
        pendingReceive.reset();
        Plan plan{true, Ok(), data};
        p.done(Fill(p.buffer, plan));
    }
    void FailReceive(SocketResult r) {
        auto p = std::move(*pendingReceive);
        pendingReceive.reset();
        p.done(r);
    }
    // Completes the pending send, with `bytes` taken (0: all) or an error.
    void CompleteSend(size_t bytes = 0) {
        auto p = std::move(*pendingSend);
        pendingSend.reset();
        p.done(Ok(bytes ? bytes : p.size));
    }
    void FailSend(SocketResult r) {
        auto p = std::move(*pendingSend);
        pendingSend.reset();
        p.done(r);
    }

    struct Pending {
        Completion done;
        std::span<uint8_t> buffer;
    };
    struct PendingSend {
        Completion done;
        size_t size;
    };
    std::optional<Completion> pendingConnect;
    std::optional<Pending> pendingReceive;
    std::optional<PendingSend> pendingSend;
    bool closed = false;
    // Sends without a plan complete at once when this is set.
    bool sendsAtOnce = true;

private:
    Plan Take(std::deque<Plan>& plans, bool send = false) {
        if (plans.empty()) {
            Plan p;
            p.atOnce = send && sendsAtOnce;
            p.result = Ok();
            return p;
        }
        Plan p = std::move(plans.front());
        plans.pop_front();
        return p;
    }
    static SocketResult Fill(std::span<uint8_t> buffer, const Plan& p) {
        if (!p.result.ok()) return p.result;
        const size_t n = std::min(buffer.size(), p.data.size());
        std::copy_n(p.data.begin(), n, buffer.begin());
        return Ok(n);
    }
};

}  // namespace nettest
