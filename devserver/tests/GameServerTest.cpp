// The game server: its own coder against hand-written wire bytes, its files,
// the handshake and requests over TCP, ws and wss with a bare client, every
// fault of the script, what its log holds, and stopping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/util/Md5.h"
#include "devserver/GameCoder.h"
#include "devserver/GameServer.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "devserver/tests/RawGameClient.h"
#include "devserver/tests/LoginBody.h"
#include "net/codec/QuickLZ.h"

namespace {

using devserver::GameFault;
using devserver::GameRule;
using devserver::GameScript;
using devserver::GameServer;
using devserver::GameTransport;
using nlohmann::json;
using testsupport::RawGameClient;
using testsupport::RawPacket;
using namespace std::chrono_literals;

// Tests the game server from outside: the coder through Encode and Decode on a server that is
// never started, the rest over real loopback sockets. A network test usually builds a script of
// rules, starts a server, lets RawGameClient do the handshake, then sends requests by module,
// command and serial and checks the packets, the recorded requests and the log lines. Handshake
// packets and pushes carry serial 0, so the tests number their own requests from 2 upwards.
// Network tests create their Watchdog before any server or client, so it is destroyed after them.
std::vector<uint8_t> Hex(std::string_view hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits.push_back(c);
    // Takes digits in pairs, so the spaces in the test data may group bytes freely: "11 82012c"
    // gives 11 82 01 2c. A single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Comparing text instead of vectors makes a failed expectation readable. The result has no spaces,
// so spaced expectations are first passed through Hex and back.
std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* const k = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(k[b >> 4]);
        s.push_back(k[b & 15]);
    }
    return s;
}

GameRule Rule(const json& j) { return GameRule::FromJson(j); }

// Options for a server that only encodes and decodes: the catalogue gives the type, field and
// enumeration names, and no port or certificate is needed.
devserver::GameOptions CoderOnly() {
    devserver::GameOptions o;
    o.catalogue = testsupport::TestCatalogue();
    return o;
}

// Throws when the server does not start, so a test stops at the cause instead of failing later on
// a connection. Pass `tls` false when a test uses only TCP or plain WebSocket; the certificate
// paths then stay empty.
std::unique_ptr<GameServer> StartServer(GameScript script = {}, bool tls = true, double idle = 60) {
    devserver::GameOptions o;
    o.catalogue = testsupport::TestCatalogue();
    o.script = std::move(script);
    if (tls) {
        o.certFile = testsupport::TestCertDir() + "/server.pem";
        o.keyFile = testsupport::TestCertDir() + "/server.key";
    }
    o.idleSeconds = idle;
    // Without this the decoded bodies are not recorded, and checks on Requests(...).value would
    // find null.
    o.keepValues = true;
    auto s = std::make_unique<GameServer>(std::move(o));
    if (!s->Start()) throw std::runtime_error("game server did not start");
    return s;
}

using testsupport::LoginBody;

// ---- the coder ----

TEST(GameServerCoder, WritesTheWireFormsAndReadsThemBack) {
    devserver::GameServer server(CoderOnly());
    // The "$" keys pick wire kinds that plain JSON cannot express. Numbers below 128 take one
    // byte; larger ones take 0x80 plus the byte count, then the bytes, high one first: 300 is 82
    // 01 2c. A repeated string becomes a reference counted from 1, so the second "a" is e1 01. The
    // smallest 32-bit integer is written with magnitude 0.
    struct Case {
        json value;
        const char* hex;
    } cases[] = {
        {json(nullptr), "01"},
        {json(true), "21"},
        {json(300), "11 82012c"},
        {json(128), "11 8180"},
        {json(65536), "11 83010000"},
        {json(-1), "19 01"},
        {json(-2147483648LL), "19 00"},
        {json{{"$long", 5000000000LL}}, "12 85012a05f200"},
        {json{{"$float", 1.5}}, "13 3fc00000"},
        {json(2.5), "14 4004000000000000"},
        {json(""), "e0 00"},
        {json::array({"a", "b", "a"}), "d0 03 e00161 e00162 e101"},
        {json{{"$list", {"a", "b", "a"}}}, "90 03 e00161 e00162 e101"},
        {json{{"$date", 1700000000}}, "a0 846553f100"},
        {json{{"$bytes", {1, 2}}}, "b0 02 0102"},
        {json{{"k", 1}}, "c0 01 e0016b 1101"},
        {json{{"$enum", "Color"}, {"value", "Blue"}}, "50 01 02"},
        // Fields go in catalogue order; the ones not given are null.
        {json{{"$type", "LoginReq"}, {"account", "x"}}, "f0 0a 03 e00178 01 01"},
        // A null text and an empty one stay apart, both ways.
        {json{{"$type", "LoginReq"}, {"account", ""}, {"password", nullptr}}, "f0 0a 03 e000 01 01"},
        {json{{"$type", "game.proto.Item"}, {"id", 7}, {"count", {{"$long", 1}}}}, "f0 0c 02 1107 1201"},
    };
    for (auto& c : cases) {
        // The checks share their source lines across all cases, so the trace is what tells which
        // value failed.
        SCOPED_TRACE(c.value.dump());
        auto bytes = server.Encode(c.value);
        EXPECT_EQ(ToHex(bytes), ToHex(Hex(c.hex)));
        // What it reads writes the same bytes again.
        json back = server.Decode(bytes.data(), bytes.size());
        // Bytes are compared, not trees, because Decode returns a fuller tree than was given:
        // "LoginReq" with only an account comes back under its full name, with password and time
        // as null.
        EXPECT_EQ(ToHex(server.Encode(back)), ToHex(bytes)) << back.dump();
    }
    // Read forms: objects by full name with every field, enumerations by member.
    auto login = Hex("f0 0a 03 e00161 e00162 a0 05");
    // After the header f0, code 0a and field count 03 come two strings of one letter each, then a
    // date of value 5.
    EXPECT_EQ(server.Decode(login.data(), login.size()),
              json::parse(R"({"$type":"game.proto.LoginReq","account":"a","password":"b","time":{"$date":5}})"));
    auto texts = Hex("f0 0a 03 e000 01 01");
    EXPECT_EQ(server.Decode(texts.data(), texts.size()),
              json::parse(R"({"$type":"game.proto.LoginReq","account":"","password":null,"time":null})"));
    auto color = Hex("50 01 01");
    EXPECT_EQ(server.Decode(color.data(), color.size()), json::parse(R"({"$enum":"game.proto.Color","value":"Green"})"));
    // A compressed long string reads as the string.
    auto z = server.Encode(json{{"$zstring", std::string(300, 'q')}});
    // The low digit of the first byte tells the string forms apart: 0 is plain text, 1 a reference
    // and 2 a compressed block. Decoding hides the difference, so the form has to be checked on
    // the bytes.
    EXPECT_EQ(z[0], 0xE2);
    EXPECT_EQ(server.Decode(z.data(), z.size()), json(std::string(300, 'q')));
}

TEST(GameServerCoder, RefusesDamagedBodiesAndTreesItCannotWrite) {
    devserver::GameServer server(CoderOnly());
    std::string deep;
    // Each "d001" opens an array of one element, so this nests 70 arrays around a single null.
    // Such a body is tiny, and the decoder has to stop by counting depth, not by running out of
    // bytes.
    for (int i = 0; i < 70; ++i) deep += "d001";
    deep += "01";
    // Most of these announce more than they hold: "e0 05 61" claims five letters and brings one.
    // In the map case the second key is e1 01, a reference to the first string, so the repeat
    // shows only after references are resolved.
    const char* bodies[] = {
        "11",                         // a varint cut off
        "11 85 0102030405",           // 5 bytes for a 32-bit varint
        "d0 05 01",                   // more elements than bytes
        "e1 01",                      // a reference to no string
        "e0 05 61",                   // a string longer than the body
        "e2 03 010203",               // a damaged compressed string
        "22",                         // a boolean of signal 2
        "00",                         // no kind
        "f7 0a 00",                   // an object of signal 7
        "c0 02 e00161 1101 e101 1102",  // a map with a repeated key
        deep.c_str(),                 // nested past the limit
    };
    for (const char* hex : bodies) {
        auto b = Hex(hex);
        // The type matters: another exception, such as a bad allocation after believing a huge
        // count, would fail the test.
        EXPECT_THROW(server.Decode(b.data(), b.size()), std::runtime_error) << hex;
    }
    // In order: a field the type lacks, an unknown type, an unknown member, an integer beyond 32
    // bits, an unknown "$" key, a byte above 255 and a negative date.
    const char* trees[] = {
        R"({"$type":"LoginReq","nope":1})", R"({"$type":"NoSuchType"})", R"({"$enum":"Color","value":"Pink"})",
        R"({"$int":5000000000})",           R"({"$weird":1})",           R"({"$bytes":[256]})",
        R"({"$date":-1})",
    };
    for (const char* t : trees) EXPECT_THROW(server.Encode(json::parse(t)), std::runtime_error) << t;
}

TEST(GameServerFiles, CatalogueAndScriptAreChecked) {
    // In order: not an object, no system section, one command for both digest and description, a
    // module beyond 16 bits, two types with one code, and an enumeration member that is no name.
    const char* catalogues[] = {
        R"([])",
        R"({"account":{"module":2}})",
        R"({"system":{"module":1,"md5":1,"request":1},"account":{"module":2}})",
        R"({"system":{"module":1,"md5":1,"request":2},"account":{"module":70000}})",
        R"({"system":{"module":1,"md5":1,"request":2},"account":{"module":2},"types":[{"code":1,"name":"A"},{"code":1,"name":"B"}]})",
        R"({"system":{"module":1,"md5":1,"request":2},"account":{"module":2},"enums":[{"code":1,"name":"A","values":[1]}]})",
    };
    for (const char* c : catalogues)
        EXPECT_THROW(devserver::GameCatalogue::FromJson(json::parse(c)), std::runtime_error) << c;
    // Among these, "abc" has an odd number of hex digits, a push lacks its module, and 40000 would
    // fit 16 bits only without a sign. 1e300 has to be refused before it is converted, since no
    // integer type can hold it.
    const char* rules[] = {
        R"({"fault":"sometimes"})", R"({"module":5,"colour":1})", R"({"rawBody":"abc"})",
        R"({"delayMs":-1})",        R"({"pushes":[{"cmd":1}]})",  R"({"when":[1]})",
        // Entries of the wrong kind fail as the file's own errors, naming the key.
        R"({"echo":"yes"})",        R"({"delayMs":1e300})",       R"({"times":"x"})",
        R"({"times":-2})",          R"({"pushes":[{"module":1,"cmd":1,"error":3}]})",
        R"({"login":{"type":"T","refused":1e20}})", R"({"module":40000})",
    };
    for (const char* r : rules) EXPECT_THROW(GameRule::FromJson(json::parse(r)), std::runtime_error) << r;
    // The key should be "rules". Refusing the unknown key keeps a typing mistake from loading as a
    // script without rules.
    EXPECT_THROW(GameScript::FromJson(json::parse(R"({"rule":[]})")), std::runtime_error);

    // A rule and a catalogue read back what they wrote.
    auto rule = GameRule::FromJson(json::parse(
        R"({"module":5,"cmd":1,"when":{"account":"a"},"reply":{"$type":"LoginResp","ok":true},"rawBody":"0a0b",
            "replyCmd":9,"error":true,"delayMs":50,"pushes":[{"module":5,"cmd":2,"body":1,"error":false}],
            "fault":"split","times":2})"));
    // What ToJson writes must be accepted by FromJson and give the same JSON when written a second
    // time.
    EXPECT_EQ(GameRule::FromJson(rule.ToJson()).ToJson(), rule.ToJson());
    EXPECT_EQ(rule.fault, GameFault::Split);
    auto cat = testsupport::TestCatalogue();
    EXPECT_EQ(devserver::GameCatalogue::FromJson(cat.ToJson()).ToJson(), cat.ToJson());

    // The program's own files load, and their replies can be written.
    const std::string dir = std::string(DURU_SOURCE_DIR) + "/devserver/game/";
    devserver::GameOptions o;
    o.catalogue = devserver::GameCatalogue::Load(dir + "catalogue.json");
    auto script = GameScript::Load(dir + "script.json");
    // An empty script would let the loops below pass without checking anything.
    ASSERT_FALSE(script.rules.empty());
    // Encoding each reply and push here finds a misspelt type or field in the shipped script
    // before a client ever asks for it.
    GameServer coder(std::move(o));
    for (auto& r : script.rules) {
        // A reply is optional; a rule may echo or use a fault instead, and then has nothing to
        // encode.
        if (r.reply) {
            EXPECT_NO_THROW(coder.Encode(*r.reply)) << r.reply->dump();
        }
        for (auto& p : r.pushes) {
            EXPECT_NO_THROW(coder.Encode(p.body)) << p.body.dump();
        }
    }
    EXPECT_THROW(GameScript::Load(dir + "no-such-file.json"), std::runtime_error);
}

// ---- the handshake and requests on every transport ----

class GameServerTransport : public ::testing::TestWithParam<GameTransport> {};

// Walks one connection through the digest (module 1, command 1), the description (module 1,
// command 2) and then ordinary requests. The same steps run on each transport, so the packets must
// not depend on what carries them.
TEST_P(GameServerTransport, HandshakeThenRequestsWithTheirSerials) {
    testsupport::Watchdog dog(30s, "handshake");
    auto server = StartServer(GameScript::FromJson(json::parse(R"({"rules":[{"module":5,"cmd":1,"echo":true}]})")));
    RawGameClient client(GetParam(), *server);

    // The digest: a string of the description's lower-case MD5.
    client.Send(1, 1, 0);
    auto md5 = client.Receive();
    ASSERT_TRUE(md5);
    EXPECT_EQ(md5->module, 1);
    EXPECT_EQ(md5->cmd, 1);
    EXPECT_EQ(md5->sn, 0);
    const auto& desc = server->description();
    // The digest is computed here from the description bytes, so the server's own digest() and the
    // one it sends are both checked against an independent value.
    const std::string digest = BF::Md5::MD5Encode(std::span<const uint8_t>(desc), 0, int32_t(desc.size()));
    EXPECT_EQ(server->digest(), digest);
    // The body is a plain string: kind e0, then length 0x20, which is the 32 hex digits of an MD5.
    // The length is below 128 and so takes one byte.
    std::vector<uint8_t> digestBody = {0xE0, 0x20};
    digestBody.insert(digestBody.end(), digest.begin(), digest.end());
    EXPECT_EQ(ToHex(md5->body), ToHex(digestBody));

    // The description: the catalogue's records as the writer packs them.
    client.Send(1, 2, 0);
    auto full = client.Receive();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cmd, 2);
    devserver::ProtoDescriptionWriter w;
    // Enumerations go in before types and in catalogue order. The comparison covers the whole
    // packed result, so the server has to add its records in this same order.
    for (auto& e : server->catalogue().enums) w.Enum(e.code, e.name, e.values);
    for (auto& t : server->catalogue().types) w.Type(t.code, t.name, t.fields);
    EXPECT_EQ(full->body, w.Build());

    // Requests: the reply carries the request's serial and module.
    const auto login = LoginBody("alice", "pw");
    // Both requests are written before either reply is read, so the serials have to pair replies
    // with requests.
    client.Send(5, 1, 2, login);
    client.Send(5, 7, 3, {0x01});
    auto echo = client.Receive();
    auto plain = client.Receive();
    ASSERT_TRUE(echo && plain);
    EXPECT_EQ(echo->sn, 2);
    EXPECT_EQ(echo->module, 5);
    EXPECT_EQ(echo->cmd, 1);
    EXPECT_EQ(ToHex(echo->body), ToHex(login));
    EXPECT_EQ(plain->sn, 3);
    EXPECT_EQ(plain->cmd, 7);
    EXPECT_EQ(ToHex(plain->body), "01");  // no rule: null

    auto seen = server->Requests(5, 1);
    // Requests(5, 1) filters by module and command, so the handshake and the request for command 7
    // are not counted.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].transport, GetParam());
    EXPECT_EQ(seen[0].sn, 2);
    EXPECT_EQ(seen[0].size, login.size());
    // The position of the matching rule in the script, counted from 0.
    EXPECT_EQ(seen[0].rule, 0);
    EXPECT_EQ(seen[0].value["account"], "alice");
    // Handshake packets are recorded as well; the `handshake` flag sets them apart from a game's
    // requests.
    ASSERT_EQ(server->Requests(1, 1).size(), 1u);
    EXPECT_TRUE(server->Requests(1, 1)[0].handshake);
}

// The name generator labels each run with its transport instead of an index. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(GameServer, GameServerTransport,
                         ::testing::Values(GameTransport::Tcp, GameTransport::Ws, GameTransport::Wss),
                         [](const auto& info) { return std::string(devserver::GameTransportName(info.param)); });

// TCP frames are read through a small staging buffer: frames that arrive
// several in one read, or cut anywhere (a byte at a time, inside the length,
// the header or a body larger than the read-ahead), are each answered once,
// in order.
TEST(GameServer, TcpFramesAreReadWhateverTheWritesCutThemInto) {
    testsupport::Watchdog dog(60s, "tcp framing");
    auto server =
        StartServer(GameScript::FromJson(json::parse(R"({"rules":[{"module":5,"cmd":1,"echo":true}]})")), false);
    // A request whose body is a string of `text` bytes; `bodySize` is what
    // the echo sends back.
    auto frame = [](int64_t sn, size_t text, size_t& bodySize) {
        // Builds the string body by hand: kind e0, the length as a varint, then the letters. The
        // 6000-letter text gives 1 + 3 + 6000 = 6004 bytes.
        std::vector<uint8_t> body = {0xE0};
        devserver::GameCoder::PutVarint(body, text);
        // The letter depends on the serial (2 gives 'c', 3 gives 'd'), so neighbouring frames
        // differ in content.
        body.insert(body.end(), text, uint8_t('a' + sn % 26));
        bodySize = body.size();
        std::vector<uint8_t> f;
        // Writes the lowest `bytes` bytes of v, high byte first: put(5, 2) appends 00 05.
        auto put = [&f](uint64_t v, int bytes) {
            for (int i = bytes - 1; i >= 0; --i) f.push_back(uint8_t(v >> (8 * i)));
        };
        // The prefix does not count its own 4 bytes. The 25 are the header fields 1 + 4 + 8 + 8 +
        // 2 + 2, so a text of 10 letters has a 12-byte body, a prefix of 37 and a frame of 41
        // bytes.
        put(uint32_t(25 + body.size()), 4);
        f.push_back(0);
        put(0, 4);
        put(uint64_t(sn), 8);
        put(0, 8);
        // On the wire the command comes before the module, the reverse of the argument order of
        // client.Send.
        put(1, 2);
        put(5, 2);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    // A cut of 3 splits the length prefix, 4 ends right after it, and 29 (4 + 25) ends exactly
    // between the header and the body of the first frame.
    const size_t cuts[] = {0, 1, 3, 4, 29, 4096, 4097};  // 0: everything in one write
    for (size_t cut : cuts) {
        SCOPED_TRACE("writes of " + std::to_string(cut));
        // Each cut gets a new connection to the same server, so bytes left over from one case
        // cannot reach the next.
        RawGameClient client(GameTransport::Tcp, *server);
        client.Handshake(*server, false);
        std::vector<uint8_t> all;
        // A short body, one of several thousand bytes, an empty string and a medium one, back to
        // back, so the reader passes from one frame to the next with buffers in different states.
        const size_t texts[] = {10, 6000, 0, 200};
        size_t sizes[std::size(texts)] = {};
        for (size_t i = 0; i < std::size(texts); ++i) {
            auto f = frame(int64_t(2 + i), texts[i], sizes[i]);
            all.insert(all.end(), f.begin(), f.end());
        }
        // A step of 0 would never advance the loop below, so cut 0 is turned into the length of
        // all frames together.
        const size_t step = cut == 0 ? all.size() : cut;
        for (size_t at = 0; at < all.size(); at += step) {
            client.SendWire(std::vector<uint8_t>(all.begin() + std::ptrdiff_t(at),
                                                 all.begin() + std::ptrdiff_t(std::min(all.size(), at + step))));
        }
        // The replies are read only after everything was sent. Serials 2 to 5 in this order show
        // that each frame was answered once and none overtook another.
        for (size_t i = 0; i < std::size(sizes); ++i) {
            auto reply = client.Receive();
            ASSERT_TRUE(reply) << "reply " << i << ": " << client.end;
            EXPECT_EQ(reply->sn, int64_t(2 + i));
            // `body` is the unpacked size. The 6004-byte echo passes the compression limit, so its
            // size on the wire may be different.
            EXPECT_EQ(reply->body.size(), sizes[i]);
        }
    }
}

TEST(GameServer, BodiesFrom512BytesGoCompressedBothWays) {
    testsupport::Watchdog dog(30s, "compression");
    // The replies sit on both sides of the limit. 507 letters need 1 kind byte and 3 length bytes,
    // 511 in all, and stay plain; 508 letters make 512 and are compressed.
    auto server = StartServer(GameScript::FromJson(json::parse(R"({"rules":[
        {"module":5,"cmd":1,"reply":")" + std::string(507, 'a') + R"("},
        {"module":5,"cmd":2,"reply":")" + std::string(508, 'b') + R"("},
        {"module":5,"cmd":3,"echo":true}]})")), false);
    RawGameClient client(GameTransport::Tcp, *server);
    client.Handshake(*server, false);
    client.Send(5, 1, 2);
    client.Send(5, 2, 3);
    // Declarators in one declaration are initialised from left to right, so the two packets are
    // received in the order of their names.
    auto small = client.Receive(), large = client.Receive();
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->flags, 0);
    EXPECT_EQ(small->wireBody, 511u);
    // Flag value 2 (1 << 1) marks a compressed body.
    EXPECT_EQ(large->flags, 2);
    EXPECT_TRUE(large->compressed);
    EXPECT_FALSE(large->damaged);
    // `body` holds the bytes after unpacking, `wireBody` the number that travelled. The repeated
    // letter makes the block smaller than the text.
    EXPECT_EQ(large->body.size(), 512u);
    EXPECT_LT(large->wireBody, 512u);

    // A compressed request is read through its block.
    std::vector<uint8_t> body = {0xE0, 0x82, 0x02, 0x58};
    // The head bytes are a string of length 0x0258, which is 600, so the plain body is 604 bytes
    // long.
    body.insert(body.end(), 600, 'c');
    BF::Network::QuickLZ qlz;
    std::vector<uint8_t> block;
    auto r = qlz.Compress(body, block);
    // The block is cut to the size the compressor reports, so no unused tail of the output buffer
    // is sent as part of the body.
    block.resize(r.size);
    // The last argument sets the compressed flag; without it the server would try to read the
    // block as a plain body.
    client.Send(5, 3, 4, block, 2);
    auto echo = client.Receive();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->body, body);
    EXPECT_TRUE(server->Requests(5, 3).at(0).decoded);
}

TEST(GameServer, PushesWaitForTheFirstRequestAfterTheHandshake) {
    testsupport::Watchdog dog(30s, "pushes");
    // The same push is attached to the digest request twice. Normally it is held until the
    // client's first request after the handshake; with "earlyPush" it follows the digest at once.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "early push" : "held push");
        // The additional pair of braces around the push makes a JSON array with one object, which
        // is the form "pushes" needs.
        json rule = {{"module", 1}, {"cmd", 1}, {"pushes", {{{"module", 6}, {"cmd", 9}, {"body", "hi"}}}}};
        if (early) rule["fault"] = "earlyPush";
        GameScript script;
        script.rules.push_back(Rule(rule));
        auto server = StartServer(script, false);
        RawGameClient client(GameTransport::Tcp, *server);
        client.Send(1, 1, 0);
        auto digest = client.Receive();
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->cmd, 1);
        if (early) {
            // No further request is sent in this case, so the push can only come from the
            // handshake itself.
            auto push = client.Receive();
            ASSERT_TRUE(push);
            EXPECT_EQ(push->module, 6);
            EXPECT_EQ(push->sn, 0);
            continue;
        }
        client.Send(5, 1, 2);
        // The reply comes first and the held push after it.
        auto reply = client.Receive(), push = client.Receive();
        ASSERT_TRUE(reply && push);
        EXPECT_EQ(reply->sn, 2);
        EXPECT_EQ(push->module, 6);
        EXPECT_EQ(push->cmd, 9);
        EXPECT_EQ(push->sn, 0);
        EXPECT_EQ(ToHex(push->body), "e0026869");
        // Pushes of the program go straight out now.
        server->Push({6, 10, json(1), true});
        auto later = client.Receive();
        ASSERT_TRUE(later);
        EXPECT_EQ(later->cmd, 10);
        EXPECT_EQ(later->flags, 0x10000);
    }
}

TEST(GameServer, RulesMatchModuleCommandAndFieldValues) {
    testsupport::Watchdog dog(30s, "rules");
    // Rules are tried in order. The first wants a certain account and works once; the second has
    // no "when" and takes what the first leaves, so swapping them would hide the first.
    auto server = StartServer(GameScript::FromJson(json::parse(R"({"rules":[
        {"module":2,"cmd":1,"when":{"account":"alice"},"reply":{"$type":"LoginResp","ok":true,"name":"Alice",
         "color":{"$enum":"Color","value":"Blue"},"items":[{"$type":"Item","id":1,"count":{"$long":2}}]},"times":1},
        {"module":2,"cmd":1,"reply":{"$type":"LoginResp","ok":false}}]})")), false);
    RawGameClient client(GameTransport::Tcp, *server);
    client.Handshake(*server, false);
    client.Send(2, 1, 2, LoginBody("bob", "x"));
    client.Send(2, 1, 3, LoginBody("alice", "x"));
    // The account still matches, but "times" has run out, so the search goes on to the second
    // rule.
    client.Send(2, 1, 4, LoginBody("alice", "x"));  // the first rule is used up
    auto bob = client.Receive(), alice = client.Receive(), again = client.Receive();
    ASSERT_TRUE(bob && alice && again);
    // Object f0, type code 0b, 4 fields: 20 is false, and the three fields the rule leaves out are
    // sent as null (01). The two literals join into one string.
    EXPECT_EQ(ToHex(bob->body), "f00b04200101" "01");
    // 21 is true, then the five-letter name, the enumeration member 2, and an array of one Item
    // whose two fields are the integer 1 and the long 2.
    EXPECT_EQ(ToHex(alice->body), ToHex(Hex("f0 0b 04 21 e005416c696365 500102 d001 f00c02 1101 1202")));
    EXPECT_EQ(ToHex(again->body), ToHex(bob->body));
}

// ---- faults ----

struct FaultCase {
    const char* name;
    json rule;  // on module 5, command 1, used once
    // Gets the client, to read on or to ask how the connection ended, and the first packet
    // received, which is empty when none came.
    std::function<void(RawGameClient&, const std::optional<RawPacket>&)> check;
};

TEST(GameServerFaults, EachFaultDoesWhatItSaysOverTcp) {
    testsupport::Watchdog dog(60s, "faults");
    // Each entry gives only what is special about its rule. The loop at the end adds module,
    // command and "times", then runs the check on a server of its own.
    const FaultCase cases[] = {
        {"split", {{"fault", "split"}, {"reply", std::string(100, 's')}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->sn, 2);
             EXPECT_GE(c.chunks.size(), 2u);  // the frame came over several reads
         }},
        {"coalesce", {{"fault", "coalesce"}, {"pushes", {{{"module", 6}, {"cmd", 1}}}}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             auto push = c.Receive();
             ASSERT_TRUE(push);
             EXPECT_EQ(push->module, 6);
             EXPECT_EQ(c.chunks.size(), 1u);  // both frames in one read
         }},
        {"unknownSerial", {{"fault", "unknownSerial"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_NE(p->sn, 2);
             // Serial 0 would make the packet look like a push, so the wrong serial has to be
             // positive as well.
             EXPECT_GT(p->sn, 0);
         }},
        {"noReply", {{"fault", "noReply"}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             EXPECT_FALSE(p);
             // "timeout" means that the connection is still open; a closed one would report "eof"
             // or "reset".
             EXPECT_EQ(c.end, "timeout");
             c.Send(5, 1, 3);  // the rule is used up: the next one is answered
             auto next = c.Receive();
             ASSERT_TRUE(next);
             EXPECT_EQ(next->sn, 3);
         }},
        {"close", {{"fault", "close"}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             EXPECT_FALSE(p);
             EXPECT_EQ(c.end, "eof");
         }},
        {"closeAfter", {{"fault", "closeAfter"}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->sn, 2);
             EXPECT_FALSE(c.Receive());
             EXPECT_EQ(c.end, "eof");
         }},
        {"wrongCommand", {{"fault", "wrongCommand"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_NE(p->cmd, 1);
             // The serial still fits the request, so a client notices this fault only if it
             // compares the command too.
             EXPECT_EQ(p->sn, 2);
         }},
        {"replyCmd", {{"replyCmd", 44}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->cmd, 44);
         }},
        {"damagedQuickLZ", {{"fault", "damagedQuickLZ"}, {"reply", "short"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             // The reply is far below 512 bytes and would normally go plain; the fault sends it
             // marked as compressed all the same.
             EXPECT_TRUE(p->compressed);
             EXPECT_TRUE(p->damaged);
         }},
        {"unknownCodes", {{"fault", "unknownCodes"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             ASSERT_GE(p->body.size(), 3u);
             EXPECT_EQ(p->body[0], 0xF0);
             // 82 7530 is the type code 30000 as a two-byte varint, and the last 00 says that the
             // object has no fields.
             EXPECT_EQ(ToHex(p->body), "f082753000");  // code 30000, which the catalogue lacks
         }},
        {"badPrefix", {{"fault", "badPrefix"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_TRUE(p->headerless);
             // The length prefix is negative when read as a signed number, so no header or body
             // can follow it.
             EXPECT_LT(p->prefix, 0);
         }},
        {"silence", {{"fault", "silence"}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             EXPECT_FALSE(p);
             c.Send(5, 2, 3);  // nothing is answered any more
             // The rule is used up and does not name command 2, yet nothing comes: the fault
             // silences the whole connection, not one request.
             EXPECT_FALSE(c.Receive(300ms));
             EXPECT_EQ(c.end, "timeout");
         }},
        {"reset", {{"fault", "reset"}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             EXPECT_FALSE(p);
             // Differs from the "eof" of an ordinary close: the connection is aborted, and the
             // client's read fails instead of ending.
             EXPECT_EQ(c.end, "reset");
         }},
        {"error", {{"error", true}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->flags, 0x10000);
             EXPECT_EQ(p->sn, 2);
         }},
        {"rawBody", {{"rawBody", "f0"}},
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             // One byte that opens an object and then stops. Encode would not produce it; rawBody
             // sends the bytes as given.
             EXPECT_EQ(ToHex(p->body), "f0");
         }},
        {"delay", {{"delayMs", 200}},
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             // Sent after the delayed one, answered first.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->sn, 3);
             auto delayed = c.Receive();
             ASSERT_TRUE(delayed);
             EXPECT_EQ(delayed->sn, 2);
         }},
    };
    for (const auto& fc : cases) {
        SCOPED_TRACE(fc.name);
        json rule = fc.rule;
        rule["module"] = 5;
        rule["cmd"] = 1;
        // One use per rule, so follow-up requests in the checks above get the normal answer unless
        // the fault lasts.
        rule["times"] = 1;
        GameScript script;
        script.rules.push_back(Rule(rule));
        auto server = StartServer(script, false);
        RawGameClient client(GameTransport::Tcp, *server);
        client.Handshake(*server, false);
        // Forgets the reads of the handshake; the split and coalesce checks count only the chunks
        // of the reply.
        client.chunks.clear();
        client.Send(5, 1, 2);
        // The second request has to be on its way before the first Receive, or it could not
        // overtake the delayed reply.
        if (std::string(fc.name) == "delay") client.Send(5, 2, 3);
        // These two expect silence, so they wait 300 ms instead of the 5 seconds allowed to a
        // reply that should come.
        const bool quiet = std::string(fc.name) == "noReply" || std::string(fc.name) == "silence";
        auto p = client.Receive(quiet ? 300ms : 5000ms);
        fc.check(client, p);
        const auto seen = server->Requests(5, 1);
        ASSERT_FALSE(seen.empty());
        // The request is recorded with its rule even when the fault leaves it unanswered.
        EXPECT_EQ(seen[0].rule, 0);
    }
}

TEST(GameServerFaults, HandshakeFaults) {
    testsupport::Watchdog dog(30s, "handshake faults");
    struct Case {
        const char* fault;
        bool replied;     // the digest arrives
        const char* end;  // how the connection then ends ("" : it stays up)
    } cases[] = {
        {"close", false, "eof"},
        {"closeAfter", true, "eof"},
        {"reset", false, "reset"},
        {"wrongCommand", true, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fault);
        GameScript script;
        script.rules.push_back(Rule({{"module", 1}, {"cmd", 1}, {"fault", c.fault}}));
        auto server = StartServer(script, false);
        RawGameClient client(GameTransport::Tcp, *server);
        client.Send(1, 1, 0);
        auto p = client.Receive();
        EXPECT_EQ(bool(p), c.replied);
        if (p && std::string(c.fault) == "wrongCommand") {
            // A command of 2 would look like the reply to a description request, so the wrong
            // command has to avoid both numbers of the handshake.
            EXPECT_NE(p->cmd, 1);
            EXPECT_NE(p->cmd, 2);
        }
        if (*c.end) {
            // When the digest did arrive, the connection's end is noticed only by a further read.
            if (p) {
                EXPECT_FALSE(client.Receive());
            }
            EXPECT_EQ(client.end, c.end);
        }
    }
    // A digest in other letters, given by the rule's reply.
    GameScript script;
    // This server only supplies the digest. The digest depends on the catalogue, which is the same
    // for both servers, so the upper-case text is right for the second one too.
    auto server0 = StartServer({}, false);
    std::string upper = server0->digest();
    // The cast is needed because toupper is undefined for negative values, which a plain char may
    // hold.
    for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    script.rules.push_back(Rule({{"module", 1}, {"cmd", 1}, {"reply", upper}}));
    auto server = StartServer(script, false);
    RawGameClient client(GameTransport::Tcp, *server);
    auto body = client.Handshake(*server, false);
    // Skips the kind byte and the one-byte length of the string body.
    EXPECT_EQ(std::string(body.begin() + 2, body.end()), upper);
}

TEST(GameServerFaults, WebSocketShapes) {
    testsupport::Watchdog dog(30s, "ws faults");
    struct Case {
        const char* fault;
        std::function<void(RawGameClient&, const std::optional<RawPacket>&)> check;
    } cases[] = {
        {"split",
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->sn, 2);
             ASSERT_FALSE(c.fragments.empty());
             // The message came as at least two WebSocket frames. Over TCP the same fault shows as
             // several reads instead.
             EXPECT_GE(c.fragments.back(), 2);
         }},
        {"badPrefix",
         [](RawGameClient&, const std::optional<RawPacket>& p) {
             ASSERT_TRUE(p);
             EXPECT_TRUE(p->headerless);
             // Three bytes cannot hold the 25-byte packet header, which is why the client reports
             // the message as headerless.
             EXPECT_EQ(p->body.size(), 3u);
         }},
        {"close",
         [](RawGameClient& c, const std::optional<RawPacket>& p) {
             EXPECT_FALSE(p);
             // A WebSocket reports "closed" here, where the TCP test for the same fault sees
             // "eof".
             EXPECT_EQ(c.end, "closed");
         }},
    };
    for (auto& fc : cases) {
        SCOPED_TRACE(fc.fault);
        GameScript script;
        script.rules.push_back(Rule({{"module", 5}, {"cmd", 1}, {"fault", fc.fault}, {"reply", std::string(200, 'w')}}));
        auto server = StartServer(script, false);
        RawGameClient client(GameTransport::Ws, *server);
        client.Handshake(*server, false);
        client.Send(5, 1, 2);
        fc.check(client, client.Receive());
    }
}

// ---- log and lifetime ----

TEST(GameServer, LogsRequestsWithoutTheirValues) {
    testsupport::Watchdog dog(30s, "log");
    // Set up before the server, so it captures the lines from the start onwards.
    testsupport::LogCapture log;
    devserver::GameOptions o;
    o.catalogue = testsupport::TestCatalogue();
    GameServer server(std::move(o));  // the framework's log by default
    ASSERT_TRUE(server.Start());
    RawGameClient client(GameTransport::Tcp, server);
    client.Handshake(server, false);
    const auto body = LoginBody("secret-account", "hunter2-password");
    client.Send(2, 1, 2, body);
    // The string claims 16 letters (0x10) and brings 7. Its text is part of the password searched
    // for below, so a log that quoted unreadable bytes would be caught.
    client.Send(2, 1, 3, {0xE0, 0x10, 'h', 'u', 'n', 't', 'e', 'r', '2'});  // cut short: unreadable
    // Waiting for both replies makes sure that both requests were handled before the log is
    // searched.
    ASSERT_TRUE(client.Receive());
    ASSERT_TRUE(client.Receive());
    EXPECT_TRUE(log.Contains("request module:2 cmd:1 sn:2 size:" + std::to_string(body.size())));
    EXPECT_TRUE(log.Contains("request module:1 cmd:1 sn:0 size:1 handshake"));
    EXPECT_TRUE(log.Contains("body unreadable"));
    for (auto& e : log.entries()) {
        EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("secret-account"), std::string::npos) << e.text;
    }
    // The server's own list of lines is a second place where a value could leak, so it is searched
    // as well as the captured log.
    for (auto& line : server.LogLines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    // Values are kept only when asked for.
    EXPECT_TRUE(server.Requests(2, 1).at(0).value.is_null());
}

TEST(GameServer, StopWithConnectedClientsIsBoundedAndIdleStopsItself) {
    testsupport::Watchdog dog(20s, "stop");
    GameScript script;
    // Without a "cmd" the rule applies to every command of module 5.
    script.rules.push_back(Rule({{"module", 5}, {"fault", "silence"}}));
    auto server = StartServer(script, true);
    // One client per transport, so Stop() has to end all three kinds of connection, one of them in
    // the middle of a stall.
    RawGameClient tcp(GameTransport::Tcp, *server), ws(GameTransport::Ws, *server), wss(GameTransport::Wss, *server);
    tcp.Handshake(*server, false);
    tcp.Send(5, 1, 2);  // the server keeps this one silent for its stall time
    ws.Handshake(*server, false);
    wss.Handshake(*server, false);
    server->Stop();
    EXPECT_FALSE(server->running());
    EXPECT_FALSE(tcp.Receive());
    // A timeout would mean that the connection was still open after Stop(). Whether it ends as
    // closed or reset does not matter here.
    EXPECT_NE(tcp.end, "timeout");
    EXPECT_FALSE(ws.Receive());
    EXPECT_NE(ws.end, "timeout");
    server->Stop();  // twice is fine

    // Without connections it stops by itself.
    auto idle = StartServer({}, false, 0.2);
    RawGameClient quiet(GameTransport::Tcp, *idle);
    quiet.Handshake(*idle, false);
    // The handshake counts as a request, so one is enough; after it the client stays connected but
    // sends nothing.
    EXPECT_TRUE(idle->WaitForRequests(1, 5s));
    // A quiet client does not keep it running.
    while (idle->running()) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(quiet.Receive());
    EXPECT_NE(quiet.end, "timeout");
}

}  // namespace

// ---- the login rule ----

TEST(GameServer, LoginRuleChecksTheAccountsAndLogsNoSecret) {
    testsupport::Watchdog dog(30s, "login");
    devserver::GameOptions o;
    o.catalogue = devserver::GameCatalogue::FromJson(json::parse(R"({
        "system": {"module": 1, "md5": 1, "request": 2}, "account": {"module": 2},
        "types": [{"code": 10, "name": "demo.LoginReq", "fields": ["account", "password", "time"]},
                  {"code": 11, "name": "demo.LoginResp", "fields": ["result", "name", "token"]}]})"));
    // "login" makes the rule check the request against the accounts and build the reply. A refused
    // login gets 7 as its result, an accepted one 0.
    o.script = GameScript::FromJson(json::parse(R"({"rules":[{"module":2,"cmd":1,"login":{"type":"LoginResp","refused":7}}]})"));
    o.accounts = devserver::GameAccount::FromJson(json::parse(R"({"accounts":[
        {"account":"ann-acct","password":"pw-of-ann","name":"Ann"},
        {"account":"bob-acct","password":"pw-of-bob","name":"Bob"}]})"));
    std::vector<std::string> lines;
    // The callback can run on a server thread while the test uses `lines`. Both are declared
    // before the server and therefore outlive it, including whatever it logs while stopping.
    std::mutex linesMutex;
    o.log = [&](const std::string& l) { std::lock_guard lock(linesMutex); lines.push_back(l); };
    o.keepValues = true;
    // Copied before `o` is moved away, because the separate coder below needs the same catalogue
    // to read the replies.
    devserver::GameCatalogue catalogue = o.catalogue;
    GameServer server(std::move(o));
    ASSERT_TRUE(server.Start());
    RawGameClient client(GameTransport::Tcp, server);
    client.Handshake(server, false);
    struct Case {
        const char* account;
        const char* password;
        int result;
        const char* name;
    };
    // A null name marks a login that must be refused. The second case uses a password that exists
    // but belongs to the other account, so checking the two values separately would not be enough.
    const Case cases[] = {
        {"ann-acct", "pw-of-ann", 0, "Ann"},
        {"ann-acct", "pw-of-bob", 7, nullptr},  // another account's password
        {"nobody-acct", "pw-of-ann", 7, nullptr},
        {"ann-acct", "", 7, nullptr},
        {"bob-acct", "pw-of-bob", 0, "Bob"},
    };
    devserver::GameCoder coder(catalogue);
    std::vector<std::string> tokens;
    int sn = 2;
    for (const Case& c : cases) {
        client.Send(2, 1, sn++, LoginBody(c.account, c.password));
        auto reply = client.Receive();
        ASSERT_TRUE(reply) << c.account;
        const json v = coder.Decode(reply->body.data(), reply->body.size());
        EXPECT_EQ(v["result"], c.result) << c.account << " / " << c.password;
        if (c.name) {
            EXPECT_EQ(v["name"], c.name);
            ASSERT_TRUE(v["token"].is_string());
            EXPECT_EQ(v["token"].get<std::string>().size(), 32u);
            tokens.push_back(v["token"].get<std::string>());
        } else {
            // A refusal fills in only the result; name and token stay null.
            EXPECT_TRUE(v["name"].is_null());
            EXPECT_TRUE(v["token"].is_null());
        }
    }
    ASSERT_EQ(tokens.size(), 2u);
    // Each accepted login gets a token of its own, and IssuedTokens() lists them in the order they
    // were given out.
    EXPECT_NE(tokens[0], tokens[1]);
    EXPECT_EQ(server.IssuedTokens(), tokens);
    std::vector<std::string> all = server.LogLines();
    {
        std::lock_guard lock(linesMutex);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    // The searched pieces occur in every password and account name used here, so one search covers
    // accepted and refused logins. Keeping values for the test must not bring them into the log.
    for (auto& line : all)
        for (const std::string& secret : {std::string("pw-of"), std::string("-acct"), tokens[0], tokens[1]})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(GameServerFiles, AccountsFileIsCheckedWithoutQuotingIt) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Messages name an entry by its position, counted from 1, so a broken file can be mended
    // without its content appearing in the error.
    const Case cases[] = {
        {R"({})", "no \"accounts\" array"},
        {R"({"accounts":[{"account":"a","password":"pw-x"}]})", "entry 1 has no \"name\""},
        {R"({"accounts":[{"account":"","password":"pw-x","name":"A"}]})", "entry 1 has an empty account"},
        {R"({"accounts":[{"account":"a","password":"pw-x","name":"A"},{"account":"a","password":"pw-y","name":"B"}]})",
         "entry 2 repeats an account"},
    };
    for (const Case& c : cases) {
        try {
            devserver::GameAccount::FromJson(json::parse(c.text));
            // Reached only when FromJson accepted the text; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("pw-"), std::string::npos) << e.what();
        }
    }
    // 0 is the result of an accepted login, so a refusal must not use it.
    EXPECT_THROW(GameRule::FromJson(json::parse(R"({"login":{"type":"LoginResp","refused":0}})")), std::runtime_error);
    EXPECT_THROW(GameRule::FromJson(json::parse(R"({"login":{"refused":2}})")), std::runtime_error);
    EXPECT_THROW(devserver::GameAccount::Load("/nonexistent/accounts.json"), std::runtime_error);
}

// ---- hostile clients ----

namespace limits {

// `set` changes the options before the server is built. Unlike StartServer this keeps the other
// defaults, so there is no certificate and values are not recorded.
std::unique_ptr<GameServer> Start(const std::function<void(devserver::GameOptions&)>& set) {
    devserver::GameOptions o;
    o.catalogue = testsupport::TestCatalogue();
    set(o);
    auto s = std::make_unique<GameServer>(std::move(o));
    if (!s->Start()) throw std::runtime_error("game server did not start");
    return s;
}

// A TCP length prefix and packet header announcing `total` bytes after the
// prefix, followed by `bodyBytes` of its body.
std::vector<uint8_t> Announce(uint32_t total, size_t bodyBytes, int64_t sn = 7) {
    // The size of the result depends only on bodyBytes: 4 prefix bytes, 25 header bytes and the
    // body, so 100 body bytes give 129 whatever `total` claims.
    std::vector<uint8_t> b;
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(total >> (8 * i)));
    b.push_back(0);
    for (int i = 0; i < 4; ++i) b.push_back(0);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(uint64_t(sn) >> (8 * i)));
    for (int i = 0; i < 8; ++i) b.push_back(0);
    b.insert(b.end(), {0, 1, 0, 2});  // command 1, module 2
    b.resize(b.size() + bodyBytes, 'a');
    return b;
}

// The second number in statm is the resident size in pages, hence the factor. Server and clients
// share this process, so the figure covers both. Returns 0 when the file cannot be read.
size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return n == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Polls every 2 ms, because the server changes its counters and log on its own thread. The
// condition is tested before the deadline, so one that already holds returns at once.
template <class P>
bool WaitFor(P done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace limits

TEST(GameServerLimits, AnnouncedFramesReserveNothingBeforeTheirBytes) {
    testsupport::Watchdog dog(60s, "announced frames");
    auto server = limits::Start([](devserver::GameOptions&) {});
    const size_t before = limits::ResidentBytes();
    std::vector<std::unique_ptr<RawGameClient>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<RawGameClient>(GameTransport::Tcp, *server));
        clients.back()->Handshake(*server, false);
        // Claims 16 MiB but sends only 129 bytes and then stays quiet, leaving the server with an
        // unfinished frame.
        clients.back()->SendWire(limits::Announce(16u << 20, 100));
    }
    // Each holds the first chunk of its frame at most, not the 16 MiB claimed.
    EXPECT_TRUE(limits::WaitFor([&] { return server->heldBytes() >= 40 * 125u; }));
    // Allows 64 KiB and 64 bytes for each connection, 2,624,000 bytes in all, against 640 MiB
    // claimed.
    EXPECT_LE(server->heldBytes(), 40 * (64u << 10) + 40 * 64u);
    EXPECT_LT(limits::ResidentBytes(), before + (200u << 20));
    // Others are still served.
    RawGameClient other(GameTransport::Tcp, *server);
    EXPECT_FALSE(other.Handshake(*server, false).empty());
    clients.clear();
    // The one left is `other`; the buffers of the rest go with their connections.
    EXPECT_TRUE(limits::WaitFor([&] { return server->connections() == 1; }));
}

TEST(GameServerLimits, PastTheCapTheNewestClaimantIsDropped) {
    testsupport::Watchdog dog(60s, "held cap");
    for (GameTransport t : {GameTransport::Tcp, GameTransport::Ws}) {
        SCOPED_TRACE(devserver::GameTransportName(t));
        // The cap is 1,048,576 bytes, so after the first frame of 1,000,000 only 48,576 remain for
        // the second client.
        auto server = limits::Start([](devserver::GameOptions& o) { o.maxHeldBytes = 1 << 20; });
        // The first claimant holds most of the cap with a frame of 1,000,000 bytes.
        RawGameClient first(GameTransport::Tcp, *server);
        first.Handshake(*server, false);
        // Subtracts the 25 header bytes and the 5 that open the string (kind, 83 and three length
        // bytes), which leaves 999,970 letters and makes the frame fit its announced length
        // exactly.
        const size_t text = 1000000 - 25 - 5;
        std::vector<uint8_t> frame = limits::Announce(1000000, 0, 9);
        frame.insert(frame.end(), {0xE0, 0x83, uint8_t(text >> 16), uint8_t(text >> 8), uint8_t(text)});
        frame.resize(4 + 1000000, 'q');
        first.SendWire(std::vector<uint8_t>(frame.begin(), frame.begin() + 700000));
        // Only 700,000 bytes were sent, but the server must already count the whole frame as held;
        // the second client relies on that room being taken.
        ASSERT_TRUE(limits::WaitFor([&] { return server->heldBytes() >= 1000000; }));
        // The next one to need room is closed, with a line.
        RawGameClient second(t, *server);
        second.Handshake(*server, false);
        try {
            // Over TCP the frame is announced in full and sent in part; over WebSocket it is sent
            // whole. Both need more than the room that is left.
            if (t == GameTransport::Tcp) second.SendWire(limits::Announce(200000, 70000));
            else second.Send(2, 1, 4, std::vector<uint8_t>(200000, 'w'));
        } catch (const std::exception&) {
            // cut while writing: the server dropped it already
        }
        EXPECT_FALSE(second.Receive());
        EXPECT_NE(second.end, "timeout");
        // Connections are numbered across transports, so the second one is #2 even when it is the
        // first WebSocket.
        const std::string name = std::string(devserver::GameTransportName(t)) + " #2";
        bool logged = false;
        // The line is matched in two pieces because the frame size printed between them differs by
        // transport.
        for (auto& line : server->LogLines())
            logged |= line.find(name + " frame of ") != std::string::npos &&
                      line.find(" bytes would take what the connections hold above 1048576 bytes: closing") !=
                          std::string::npos;
        EXPECT_TRUE(logged);
        // The first finishes its frame and is answered; its buffer goes.
        first.SendWire(std::vector<uint8_t>(frame.begin() + 700000, frame.end()));
        auto reply = first.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->sn, 9);
        EXPECT_EQ(reply->flags, 0);
        EXPECT_TRUE(limits::WaitFor([&] { return server->heldBytes() <= (64u << 10); }));
    }
}

TEST(GameServerLimits, DropsAreLoggedWithTheirReason) {
    testsupport::Watchdog dog(60s, "drops");
    auto server = limits::Start([](devserver::GameOptions& o) { o.handshakeSeconds = 0.2; });
    // Waits for the line instead of looking once, since the client may see the connection close
    // before the line is in the log.
    auto logged = [&](const std::string& part) {
        return limits::WaitFor([&] {
            for (auto& line : server->LogLines())
                if (line.find(part) != std::string::npos) return true;
            return false;
        });
    };
    // A WebSocket frame that a client must mask comes unmasked.
    {
        RawGameClient ws(GameTransport::Ws, *server);
        ws.Handshake(*server, false);
        // 82 is a final binary frame; 01 is a length of one with the mask bit clear, which the
        // WebSocket protocol forbids to clients.
        ws.SendWire({0x82, 0x01, 0x00});
        EXPECT_FALSE(ws.Receive());
        EXPECT_TRUE(logged("ws #1 The WebSocket frame was unmasked: closing"));
    }
    // No handshake in time: over TCP, and a WebSocket that never upgrades.
    {
        // Connects and sends nothing, so the 0.2 second limit is what ends it.
        RawGameClient tcp(GameTransport::Tcp, *server);
        EXPECT_FALSE(tcp.Receive(5s));
        EXPECT_NE(tcp.end, "timeout");
        EXPECT_TRUE(logged("tcp #2 no handshake within 0.2 s: closing"));
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::socket raw(ioc);
        // A bare TCP connection to the WebSocket port without the HTTP upgrade. It is the third
        // connection of this server, hence #3 in the line.
        raw.connect({boost::asio::ip::make_address("127.0.0.1"), server->wsPort()});
        EXPECT_TRUE(logged("ws #3 refused: "));
    }
    // A client that sent its handshake stays.
    RawGameClient kept(GameTransport::Tcp, *server);
    kept.Handshake(*server, false);
    // Longer than the handshake limit, so a timer still running after the handshake would have
    // closed this connection by now.
    std::this_thread::sleep_for(300ms);
    kept.Send(2, 1, 5);
    EXPECT_TRUE(kept.Receive());
}

TEST(GameServerLimits, AnUnreadableBodyIsAnsweredWithTheErrorFlag) {
    testsupport::Watchdog dog(30s, "unreadable");
    GameScript script;
    script.rules.push_back(Rule({{"module", 2}, {"cmd", 1}, {"reply", "fine"}}));
    auto server = StartServer(script, false);
    RawGameClient client(GameTransport::Tcp, *server);
    client.Handshake(*server, false);
    // A QuickLZ block whose size field claims more than the block holds.
    BF::Network::QuickLZ qlz;
    std::vector<uint8_t> block;
    const std::vector<uint8_t> text(600, 'z');
    const auto r = qlz.Compress(text, block);
    ASSERT_TRUE(r);
    // Removes the last 4 bytes of a good block, so its header still claims the full size.
    block.resize(r.size - 4);
    client.Send(2, 1, 11, block, 1 << 1);
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    // The answer keeps the request's serial and carries the error flag with a null body, so a
    // waiting client gets its reply instead of a timeout.
    EXPECT_EQ(reply->sn, 11);
    EXPECT_EQ(reply->flags, 1 << 16);
    EXPECT_EQ(reply->body, std::vector<uint8_t>{0x01});
    EXPECT_FALSE(server->Requests(2, 1).at(0).decoded);
    // The rule was not used up by it, and the connection goes on.
    client.Send(2, 1, 12, {0x01});
    // A readable request on the same connection now gets the rule's reply, "fine", without the
    // error flag.
    reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->flags, 0);
    EXPECT_EQ(reply->body, (std::vector<uint8_t>{0xE0, 0x04, 'f', 'i', 'n', 'e'}));
}

TEST(GameServer, PerRequestLinesCanBeSwitchedOff) {
    testsupport::Watchdog dog(30s, "quiet log");
    auto server = limits::Start([](devserver::GameOptions& o) { o.logRequests = false; });
    RawGameClient client(GameTransport::Tcp, *server);
    client.Handshake(*server, false);
    client.Send(2, 1, 3, {0xE0, 0x10});  // unreadable: that line stays
    ASSERT_TRUE(client.Receive());
    // Collected in one pass over the log: the switch must remove the line per request and leave
    // those about connections and unreadable bodies.
    bool requestLine = false, connected = false, unreadable = false;
    for (auto& line : server->LogLines()) {
        requestLine |= line.find(" request module:") != std::string::npos;
        connected |= line.find("tcp #1 connected") != std::string::npos;
        unreadable |= line.find("body unreadable") != std::string::npos;
    }
    EXPECT_FALSE(requestLine);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(unreadable);
    // The two are the digest request of the handshake and the unreadable one.
    EXPECT_EQ(server->Requests().size(), 2u);  // still recorded
}
