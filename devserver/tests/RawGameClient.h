/*
 * Drives one connection to the game server from a single thread, over plain TCP, WebSocket or
 * WebSocket over TLS. The constructor connects and finishes the needed handshakes, so a built
 * client can send at once. Outgoing packets are framed and written with blocking calls, while
 * reads are asynchronous operations that Run drives to an end or a timeout. Receive joins those
 * reads into one packet, splits off the 25-byte header and unpacks the body. A failed read gives
 * no packet and leaves its reason in `end`.
 */
#pragma once
// Test helper: a bare game-server client for the server's own tests. It
// frames packets with the byte buffer and reads replies back packet by
// packet, keeping what the wire showed (read sizes, message fragments, the
// length prefix, how the connection ended). Bodies are bytes: tests write
// and compare them by hand, so neither coder checks itself.
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devserver/GameServer.h"
#include "net/codec/ProtocolByteBuffer.h"
#include "net/codec/QuickLZ.h"

namespace testsupport {

namespace rawnet = boost::asio;
namespace rawbeast = boost::beast;

// The catalogue the server tests share.
inline devserver::GameCatalogue TestCatalogue() {
    // LoginBody writes the code 10 (0x0A) and the LoginReq fields by hand in this order, so a
    // change to that type here needs the same change there.
    return devserver::GameCatalogue::FromJson(nlohmann::json::parse(R"({
        "system": {"module": 1, "md5": 1, "request": 2},
        "account": {"module": 2},
        "enums": [{"code": 1, "name": "game.proto.Color", "values": ["Red", "Green", "Blue"]}],
        "types": [
            {"code": 10, "name": "game.proto.LoginReq", "fields": ["account", "password", "time"]},
            {"code": 11, "name": "game.proto.LoginResp", "fields": ["ok", "name", "color", "items"]},
            {"code": 12, "name": "game.proto.Item", "fields": ["id", "count"]}
        ]})"));
}

inline std::string TestCertDir() { return std::string(DURU_SOURCE_DIR) + "/tests/peers/ws/certs"; }

struct RawPacket {
    int32_t prefix = 0;  // TCP: the length prefix as read
    int32_t flags = 0;
    int64_t sn = 0;
    int16_t cmd = 0;
    int16_t module = 0;
    std::vector<uint8_t> body;  // decompressed when the compression flag is set
    // Taken before decompression, so it differs from body.size() when a compressed body was
    // unpacked.
    size_t wireBody = 0;        // body bytes as received
    bool compressed = false;
    bool damaged = false;       // the compressed block did not decompress
    bool headerless = false;    // fewer than 25 bytes (or a bad TCP prefix)
};

// Nothing runs in the background: the io_context turns only inside Run, so incoming data waits
// until Receive is called.
class RawGameClient {
public:
    using Transport = devserver::GameTransport;

    RawGameClient(Transport t, const devserver::GameServer& server) : transport_(t) {
        using rawnet::ip::tcp;
        const uint16_t port = t == Transport::Tcp ? server.tcpPort() : t == Transport::Ws ? server.wsPort() : server.wssPort();
        tcp::endpoint ep(rawnet::ip::make_address("127.0.0.1"), port);
        if (t == Transport::Tcp) {
            tcp_ = std::make_unique<tcp::socket>(ioc_);
            tcp_->connect(ep);
            // Turns off Nagle's algorithm, so small packets go out without waiting for earlier
            // ones to be acknowledged.
            tcp_->set_option(tcp::no_delay(true));
        } else if (t == Transport::Ws) {
            ws_ = std::make_unique<rawbeast::websocket::stream<rawbeast::tcp_stream>>(ioc_);
            rawbeast::get_lowest_layer(*ws_).connect(ep);
            ws_->handshake("127.0.0.1:" + std::to_string(port), "/");
            // Beast sends text messages by default, and text must be valid UTF-8, which packet
            // bytes need not be.
            ws_->binary(true);
        } else {
            // The context is set up before the stream is made, because a TLS stream copies the
            // verify mode at its creation.
            tls_.set_verify_mode(rawnet::ssl::verify_peer);
            tls_.load_verify_file(TestCertDir() + "/ca.pem");
            wss_ = std::make_unique<rawbeast::websocket::stream<rawbeast::ssl_stream<rawbeast::tcp_stream>>>(ioc_, tls_);
            rawbeast::get_lowest_layer(*wss_).connect(ep);
            SSL_set_tlsext_host_name(wss_->next_layer().native_handle(), "localhost");
            // The connection is opened by address, but the certificate is checked against this
            // name; a mismatch makes the handshake below throw.
            wss_->next_layer().set_verify_callback(rawnet::ssl::host_name_verification("localhost"));
            wss_->next_layer().handshake(rawnet::ssl::stream_base::client);
            wss_->handshake("localhost:" + std::to_string(port), "/");
            wss_->binary(true);
        }
    }

    // Header (byte 0, flags, serial, 8 zero bytes, command, module) and body;
    // TCP puts the length first.
    void Send(int16_t module, int16_t cmd, int64_t sn, std::vector<uint8_t> body = {0x01}, int32_t flags = 0) {
        BF::Network::ProtocolByteBuffer b;
        // The prefix counts header and body but not its own four bytes: a one-byte body gives 26,
        // and 30 bytes go out.
        if (transport_ == Transport::Tcp) b.writeInt(int32_t(25 + body.size()));
        b.writeByte(0);
        b.writeInt(flags);
        b.writeLong(sn);
        b.writeLong(0);
        b.writeShort(cmd);
        b.writeShort(module);
        if (!body.empty()) b.writeBytes(body, 0, int(body.size()));
        b.Flip();
        // Limit() marks the end of what was written, so only that many bytes of the storage are
        // sent.
        SendBytes(std::vector<uint8_t>(b.Chunks().begin(), b.Chunks().begin() + b.Limit()));
    }

    void SendBytes(const std::vector<uint8_t>& bytes) {
        // Over WebSocket each call makes one whole message; over TCP the bytes just join the
        // stream, so a packet may be split across calls.
        if (tcp_) rawnet::write(*tcp_, rawnet::buffer(bytes));
        else if (ws_) ws_->write(rawnet::buffer(bytes));
        else wss_->write(rawnet::buffer(bytes));
    }

    // The next packet, or none when the connection ended (see `end`) or
    // nothing came within `timeout`.
    std::optional<RawPacket> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::vector<uint8_t> frame;
        RawPacket p;
        if (tcp_) {
            while (true) {
                // Buffered bytes are tried before the socket, since one earlier read may have
                // brought several packets.
                if (pending_.size() >= 4) {
                    // Big-endian. The bytes 00 00 00 1A give 26, so 30 buffered bytes are needed.
                    // A set top bit gives a negative number, which the range check below rejects.
                    p.prefix = int32_t(uint32_t(pending_[0]) << 24 | uint32_t(pending_[1]) << 16 | uint32_t(pending_[2]) << 8 | pending_[3]);
                    if (p.prefix < 25 || p.prefix > (16 << 20)) {
                        p.headerless = true;
                        // After a bad length the next packet's start can't be found, so everything
                        // buffered is dropped.
                        pending_.clear();
                        return p;
                    }
                    if (pending_.size() >= size_t(p.prefix) + 4) {
                        frame.assign(pending_.begin() + 4, pending_.begin() + 4 + p.prefix);
                        pending_.erase(pending_.begin(), pending_.begin() + 4 + p.prefix);
                        break;
                    }
                }
                std::vector<uint8_t> chunk(65536);
                size_t got = 0;
                // The timeout covers each read, not the whole packet, so a packet that trickles in
                // may take longer.
                if (!Run(timeout, [&](auto done) { tcp_->async_read_some(rawnet::buffer(chunk), done); }, got)) return std::nullopt;
                chunks.push_back(got);
                pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got));
            }
        } else {
            rawbeast::flat_buffer buffer;
            int pieces = 0;
            bool done = false;
            while (!done) {
                size_t got = 0;
                // Generic because the two stream types hand over different handlers. A read adds
                // at most 65536 bytes, so a 150000-byte message takes at least three.
                auto step = [&](auto handler) {
                    if (ws_) ws_->async_read_some(buffer, 65536, handler);
                    else wss_->async_read_some(buffer, 65536, handler);
                };
                if (!Run(timeout, step, got)) return std::nullopt;
                ++pieces;
                done = ws_ ? ws_->is_message_done() : wss_->is_message_done();
            }
            fragments.push_back(pieces);
            auto d = buffer.cdata();
            frame.assign(static_cast<const uint8_t*>(d.data()), static_cast<const uint8_t*>(d.data()) + d.size());
        }
        // Only a WebSocket message can be this short, as the TCP prefix was already checked. Its
        // bytes are kept whole in the body.
        if (frame.size() < 25) {
            p.headerless = true;
            p.body = frame;
            return p;
        }
        auto b = BF::Network::ProtocolByteBuffer::Wrap(frame);
        // Fields are read in the order Send writes them; the skipped byte and the skipped long are
        // the ones it fills with zeros.
        b.readByte();
        p.flags = b.readInt();
        p.sn = b.readLong();
        b.readLong();
        p.cmd = b.readShort();
        p.module = b.readShort();
        std::vector<uint8_t> body(frame.begin() + 25, frame.end());
        p.wireBody = body.size();
        // An empty body has nothing to unpack, so it counts as uncompressed even with the flag
        // set.
        p.compressed = (p.flags & 2) && !body.empty();
        if (p.compressed) {
            std::vector<uint8_t> out;
            auto r = qlz_.Decompress(body, out);
            if (r) {
                out.resize(r.size);
                body = std::move(out);
            } else {
                // The body then stays as it was received, still compressed.
                p.damaged = true;
            }
        }
        p.body = std::move(body);
        return p;
    }

    // The digest exchange, then the whole description when `full`.
    std::vector<uint8_t> Handshake(const devserver::GameServer& server, bool full) {
        const auto& c = server.catalogue();
        // Each call sends one request, chosen by `full`, with serial 0 and the default body. The
        // next packet to arrive is taken as the reply without a look at its command, so earlier
        // replies must be read first.
        Send(c.systemModule, full ? c.requestCommand : c.md5Command, 0);
        auto p = Receive();
        if (!p) throw std::runtime_error("no handshake reply");
        return p->body;
    }

    // Bytes straight onto the TCP connection, under any WebSocket framing.
    void SendWire(const std::vector<uint8_t>& bytes) {
        if (tcp_)
            rawnet::write(*tcp_, rawnet::buffer(bytes));
        else if (ws_)
            rawnet::write(rawbeast::get_lowest_layer(*ws_).socket(), rawnet::buffer(bytes));
        else
            throw std::runtime_error("SendWire: not over wss");
    }

    // Closes at once (the server sees the connection end).
    void Cut() {
        // Closes the socket itself, with no WebSocket close frame or TLS shutdown first. Errors
        // are ignored.
        rawbeast::error_code ec;
        if (tcp_) tcp_->close(ec);
        else if (ws_) rawbeast::get_lowest_layer(*ws_).socket().close(ec);
        else rawbeast::get_lowest_layer(*wss_).socket().close(ec);
    }

    // How the connection ended: "eof", "reset", "closed" (a WebSocket close),
    // "timeout" or another error's message; empty while it is up.
    std::string end;
    // A size here need not match a packet: one read can hold part of one or several.
    std::vector<size_t> chunks;   // TCP: the size of every read, in order
    std::vector<int> fragments;   // WebSocket: reads per message

private:
    template <class Start>
    bool Run(std::chrono::milliseconds timeout, Start start, size_t& got) {
        bool finished = false;
        rawbeast::error_code error;
        // The handler writes to locals of this call through references, so it must have run before
        // Run returns.
        start([&](rawbeast::error_code ec, size_t n) {
            finished = true;
            error = ec;
            got = n;
        });
        // A context that ran out of work stays stopped, and without this a second run would return
        // at once.
        ioc_.restart();
        ioc_.run_for(timeout);
        if (!finished) {
            rawbeast::error_code ignored;
            // Cancelling makes the pending read complete with an error; the short run below lets
            // its handler finish while the locals and the caller's buffer still exist.
            if (tcp_) tcp_->cancel(ignored);
            else if (ws_) rawbeast::get_lowest_layer(*ws_).socket().cancel(ignored);
            else rawbeast::get_lowest_layer(*wss_).socket().cancel(ignored);
            ioc_.restart();
            ioc_.run_for(std::chrono::seconds(2));
            end = "timeout";
            return false;
        }
        if (error) {
            if (error == rawnet::error::eof) end = "eof";
            else if (error == rawnet::error::connection_reset) end = "reset";
            else if (error == rawbeast::websocket::error::closed) end = "closed";
            else end = error.message();
            return false;
        }
        return true;
    }

    Transport transport_;
    // Declared before the streams, so it is destroyed after them; they refer to it while they
    // live.
    rawnet::io_context ioc_;
    rawnet::ssl::context tls_{rawnet::ssl::context::tls_client};
    // The constructor sets exactly one of these three pointers, and the other methods choose the
    // transport by which one is set.
    std::unique_ptr<rawnet::ip::tcp::socket> tcp_;
    std::unique_ptr<rawbeast::websocket::stream<rawbeast::tcp_stream>> ws_;
    std::unique_ptr<rawbeast::websocket::stream<rawbeast::ssl_stream<rawbeast::tcp_stream>>> wss_;
    // TCP bytes read but not yet returned as a packet; they carry over between Receive calls.
    std::vector<uint8_t> pending_;
    BF::Network::QuickLZ qlz_;
};

}  // namespace testsupport
