#pragma once
// A loopback game server for the network tests, the benchmarks and the demo.
// It listens on 127.0.0.1 (ephemeral ports) for plain TCP (every packet
// after a 4-byte big-endian length), WebSocket (one binary message a
// packet) and, given a certificate, WebSocket over TLS. It serves the
// protocol-description handshake from a catalogue file, answers requests
// with the request's serial, and follows a script of rules that choose
// replies, pushes, the error flag, delays and faults.
//
// Bodies are read into value trees (nlohmann::json) and replies written
// from JSON with a coder of its own, not the client's codec, so a fault the
// two would share cannot hide. Only the QuickLZ block format and the byte
// buffer are shared with the client.
//
// Value trees, as read from requests and as written into replies:
//   null, true/false, strings, arrays     as themselves (arrays are 0xD0)
//   integers                              int32 when they fit, else int64
//   other numbers                         double
//   {"$type": "Name" or code, field: ...} an object of a catalogue type;
//                                         missing fields go as null
//   {"$enum": "Name" or code, "value": "Member" or ordinal}
//   {"$date": seconds}                    a date (whole seconds since 1970)
//   {"$bytes": [0, 255, ...]}             a byte array
//   {"$list": [...]}                      a collection (0x90)
//   {"$map": [[key, value], ...]}         a map
//   {"$float": 1.5}, {"$long": 5}, {"$int": 5}, {"$double": 2}
//   {"$zstring": "..."}                   a QuickLZ-compressed string (0xE2)
// Any other JSON object is written as a map of its string keys. Requests
// read back the same way (maps whose keys are all strings read as plain
// objects).
//
// The server logs each request's transport, module, command, serial and
// body size (unless `logRequests` is off), never a value, and every
// connection it drops with the reason; it stops by itself after `idleSeconds` without
// a new connection or a packet (connected clients that stay quiet that long
// are closed with it). Stop() is bounded: it ends every connection and joins
// the one server thread. Start, Stop and the destructor belong to one owner
// thread; the other members may be called from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

// Ids of the handshake, the enumeration and type records of the
// description, read from a catalogue file (JSON):
//   {"system": {"module": 1, "md5": 1, "request": 2},
//    "account": {"module": 2},
//    "enums": [{"code": 1, "name": "game.proto.Color", "values": ["Red", "Green"]}],
//    "types": [{"code": 10, "name": "game.proto.LoginReq", "fields": ["account", "password"]}]}
struct GameCatalogue {
    struct Enum {
        int16_t code = 0;
        std::string name;
        std::vector<std::string> values;
    };
    struct Type {
        int16_t code = 0;
        std::string name;
        std::vector<std::string> fields;
    };
    int16_t systemModule = 1;
    int16_t md5Command = 1;      // the client asks for the description's digest
    int16_t requestCommand = 2;  // the client asks for the whole description
    int16_t accountModule = 2;
    std::vector<Enum> enums;
    std::vector<Type> types;

    // Throws std::runtime_error naming what is wrong.
    static GameCatalogue FromJson(const nlohmann::json& j);
    static GameCatalogue Load(const std::string& path);
    nlohmann::json ToJson() const;

    const Type* FindType(int code) const;
    const Type* FindType(const std::string& name) const;  // full name, or the part after the last '.'
    const Enum* FindEnum(int code) const;
    const Enum* FindEnum(const std::string& name) const;
};

// What a rule does to the packets it sends, besides choosing them.
enum class GameFault : uint8_t {
    None,
    Split,          // each frame goes in several writes, a moment apart
    Coalesce,       // the reply and its pushes go in one write
    UnknownSerial,  // the reply carries a serial no request had
    NoReply,        // nothing is answered (pushes still go)
    Close,          // the connection is closed in place of the reply
    CloseAfter,     // the reply is sent, then the connection is closed
    WrongCommand,   // the reply carries another command id
    EarlyPush,      // held pushes go out at once, even before the first request
    DamagedQuickLZ, // the body is sent compressed, with its block damaged
    UnknownCodes,   // the body is an object of a type code the catalogue lacks
    BadPrefix,      // TCP: the length prefix is negative; WebSocket: a 3-byte message
    Silence,        // nothing more is sent or read on the connection (bounded by stallSeconds)
    Reset,          // the connection is cut with a TCP reset in place of the reply
};
const char* GameFaultName(GameFault f) noexcept;
std::optional<GameFault> GameFaultFromName(std::string_view name) noexcept;

// One packet the server sends of its own accord (serial 0).
struct GamePush {
    int16_t module = 0;
    int16_t cmd = 0;
    nlohmann::json body;  // a value tree; null gives the body 0x01
    bool error = false;   // the server-error flag
};

// A rule of the script. A request matches when its module and command are
// equal (an absent one matches any) and every entry of `when` equals the
// request's value at that path ("a.b" walks into fields). The first rule
// that matches and still has uses answers it.
//
// Rules apply to the handshake too: module = the system module and command
// = the digest or description command. There the reply, when given, takes
// the place of the digest string; Close, Reset and Silence end the
// handshake, CloseAfter closes after it, WrongCommand answers another
// command and EarlyPush sends the held pushes right after it.
struct GameRule {
    std::optional<int16_t> module;
    std::optional<int16_t> cmd;
    nlohmann::json when = nlohmann::json::object();

    std::optional<nlohmann::json> reply;  // none: null (0x01); the handshake's own answer there
    bool echo = false;                    // reply with the request's own value tree
    std::optional<std::vector<uint8_t>> rawBody;  // the reply body as these bytes, as they are
    std::optional<int16_t> replyCmd;      // the reply's command (WrongCommand picks one itself)
    bool error = false;                   // the reply carries the server-error flag
    int delayMs = 0;                      // the reply and pushes wait this long
    std::vector<GamePush> pushes;         // sent after the reply (held until the first request)
    // A login check: the request's "account" and "password" are looked up in
    // the server's accounts; the reply is an object of type `loginType` with
    // "result" 0, the account's "name" and a fresh session "token", or only
    // "result" = `loginRefused` when they do not match.
    std::optional<std::string> loginType;
    int loginRefused = 1;
    GameFault fault = GameFault::None;
    int times = -1;                       // uses left; -1: any number

    // {"module": 3, "cmd": 1, "when": {...}, "reply": ..., "echo": true,
    //  "rawBody": "0a0b..." (hex), "replyCmd": 9, "error": true, "delayMs": 50,
    //  "pushes": [{"module": .., "cmd": .., "body": .., "error": false}],
    //  "fault": "split", "times": 1, "login": {"type": "LoginResp", "refused": 1}}
    static GameRule FromJson(const nlohmann::json& j);  // throws std::runtime_error
    nlohmann::json ToJson() const;
};

// The rules, tried in order. A script file is {"rules": [...]}.
struct GameScript {
    std::vector<GameRule> rules;
    static GameScript FromJson(const nlohmann::json& j);
    static GameScript Load(const std::string& path);
};

// An account the login rules accept. An accounts file is
// {"accounts": [{"account": "a", "password": "p", "name": "Ann"}]}.
struct GameAccount {
    std::string account;
    std::string password;
    std::string name;
    static std::vector<GameAccount> FromJson(const nlohmann::json& j);  // throws std::runtime_error
    static std::vector<GameAccount> Load(const std::string& path);
};

struct GameOptions {
    GameCatalogue catalogue;
    GameScript script;
    std::vector<GameAccount> accounts;  // what login rules accept; none: every login is refused
    // The TLS certificate chain and key (PEM) of the wss listener; empty: no wss.
    std::string certFile;
    std::string keyFile;
    uint16_t tcpPort = 0;  // 0: ephemeral
    uint16_t wsPort = 0;
    uint16_t wssPort = 0;
    double idleSeconds = 120;  // stops after this long without a connection or a packet
    double stallSeconds = 30;  // the longest Silence keeps a connection
    // What the frames being received on all connections may hold together;
    // a connection whose frame would take it above this is closed (logged).
    // Buffers grow with the bytes that arrive, never with a frame's claim.
    size_t maxHeldBytes = size_t(256) << 20;
    // A connection that has not sent its handshake (the system module's
    // digest or description command) this long after it was accepted is
    // closed (logged); the WebSocket upgrade must come within it too.
    double handshakeSeconds = 10;
    // One log line per request; off for load runs (the other lines stay).
    bool logRequests = true;
    // Where log lines go; empty: the framework's log at debug level.
    std::function<void(const std::string&)> log;
    // Keep each request's value tree in its record, and the session tokens
    // that login rules hand out (tests only; never logged).
    bool keepValues = false;
};

enum class GameTransport : uint8_t { Tcp, Ws, Wss };
const char* GameTransportName(GameTransport t) noexcept;

// One packet the server received.
struct GameRequest {
    GameTransport transport = GameTransport::Tcp;
    int connection = 0;  // numbered from 1 in accept order
    int16_t module = 0;
    int16_t cmd = 0;
    int64_t sn = 0;
    int32_t flags = 0;
    size_t size = 0;      // body bytes as received
    bool handshake = false;
    int rule = -1;        // index of the rule that answered, -1: none
    bool decoded = true;  // false: the body could not be read
    nlohmann::json value; // only with keepValues
};

class GameServer {
public:
    explicit GameServer(GameOptions options);
    ~GameServer();  // Stop()
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds the listeners on 127.0.0.1 and serves on a thread of its own;
    // false (logged) when a port cannot be bound or the certificate is unusable.
    bool Start();
    // Ends every connection and joins the thread, waiting a bounded time;
    // safe to call twice.
    void Stop();
    bool running() const noexcept { return running_.load(); }

    uint16_t tcpPort() const noexcept { return tcpPort_; }
    uint16_t wsPort() const noexcept { return wsPort_; }
    uint16_t wssPort() const noexcept { return wssPort_; }  // 0 without a certificate
    std::string tcpAddress() const;                 // "127.0.0.1:<port>"
    std::string wsUrl() const;                      // "ws://127.0.0.1:<port>/"
    std::string wssUrl() const;                     // "wss://localhost:<port>/" (the certificate's name)

    // The description as sent (QuickLZ block) and its lower-case MD5 text.
    const std::vector<uint8_t>& description() const noexcept { return description_; }
    const std::string& digest() const noexcept { return digest_; }
    const GameCatalogue& catalogue() const noexcept { return options_.catalogue; }

    // The script may change while clients are connected.
    void SetScript(GameScript script);
    void AddRule(GameRule rule);
    void ClearRules();
    // Sends a push to every connection that finished its handshake; held per
    // connection until it has seen its first request after the handshake.
    void Push(GamePush push);
    // Cuts every connection (orderly close).
    void CloseAll();

    int connections() const;  // open now
    // What the connections' read buffers hold now (frames being received
    // and the small buffers kept between frames), against maxHeldBytes.
    size_t heldBytes() const;
    std::vector<GameRequest> Requests() const;
    std::vector<GameRequest> Requests(int16_t module, int16_t cmd) const;
    void ClearRequests();
    // Waits until at least `count` requests were recorded since the last
    // ClearRequests; false when the time ran out first.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    std::vector<std::string> LogLines() const;
    // The session tokens login rules handed out, oldest first (keepValues only).
    std::vector<std::string> IssuedTokens() const;

    // The coder of the server, for tests: a value tree to body bytes and back.
    // Encode throws std::runtime_error on a tree the catalogue cannot give;
    // Decode throws on damaged bytes.
    std::vector<uint8_t> Encode(const nlohmann::json& value) const;
    nlohmann::json Decode(const uint8_t* data, size_t size) const;

    struct Impl;

private:
    GameOptions options_;
    std::vector<uint8_t> description_;
    std::string digest_;
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool started_ = false;
    uint16_t tcpPort_ = 0, wsPort_ = 0, wssPort_ = 0;
};

}  // namespace devserver
