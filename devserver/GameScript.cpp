// The game server's catalogue and script files.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "devserver/GameServer.h"

namespace devserver {

using nlohmann::json;

namespace {

struct FaultEntry {
    GameFault fault;
    const char* name;
};
constexpr FaultEntry kFaults[] = {
    {GameFault::None, "none"},
    {GameFault::Split, "split"},
    {GameFault::Coalesce, "coalesce"},
    {GameFault::UnknownSerial, "unknownSerial"},
    {GameFault::NoReply, "noReply"},
    {GameFault::Close, "close"},
    {GameFault::CloseAfter, "closeAfter"},
    {GameFault::WrongCommand, "wrongCommand"},
    {GameFault::EarlyPush, "earlyPush"},
    {GameFault::DamagedQuickLZ, "damagedQuickLZ"},
    {GameFault::UnknownCodes, "unknownCodes"},
    {GameFault::BadPrefix, "badPrefix"},
    {GameFault::Silence, "silence"},
    {GameFault::Reset, "reset"},
};

[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error(what); }

int16_t Id(const json& j, const char* key, const char* where) {
    if (!j.contains(key)) Bad(std::string(where) + ": \"" + key + "\" missing");
    const json& v = j[key];
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > 32767) ||
        v.get<int64_t>() < -32768 || v.get<int64_t>() > 32767)
        Bad(std::string(where) + ": \"" + key + "\" is not a 16-bit integer");
    return int16_t(v.get<int64_t>());
}

std::optional<int16_t> OptId(const json& j, const char* key, const char* where) {
    if (!j.contains(key) || j[key].is_null()) return std::nullopt;
    return Id(j, key, where);
}

// A boolean entry; `fallback` when absent.
bool Flag(const json& j, const char* key, bool fallback, const char* where) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_boolean()) Bad(std::string(where) + ": \"" + key + "\" is not true or false");
    return j[key].get<bool>();
}

// An integer entry within [lo, hi]; `fallback` when absent.
int Int(const json& j, const char* key, int fallback, int64_t lo, int64_t hi, const char* where) {
    if (!j.contains(key)) return fallback;
    const json& v = j[key];
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(hi)) ||
        v.get<int64_t>() < lo || v.get<int64_t>() > hi)
        Bad(std::string(where) + ": \"" + key + "\" is not an integer from " + std::to_string(lo) + " to " +
            std::to_string(hi));
    return int(v.get<int64_t>());
}

std::vector<std::string> Names(const json& j, const char* key, const std::string& where) {
    std::vector<std::string> out;
    if (!j.contains(key)) return out;
    if (!j[key].is_array()) Bad(where + ": \"" + std::string(key) + "\" is not an array");
    for (auto& n : j[key]) {
        if (!n.is_string()) Bad(where + ": \"" + std::string(key) + "\" holds a value that is not a text");
        out.push_back(n.get<std::string>());
    }
    return out;
}

json ReadJson(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) Bad("cannot open " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    try {
        return json::parse(ss.str());
    } catch (const json::exception& e) {
        Bad(path + ": " + e.what());
    }
}

std::string ShortName(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* GameFaultName(GameFault f) noexcept {
    for (auto& e : kFaults)
        if (e.fault == f) return e.name;
    return "?";
}

std::optional<GameFault> GameFaultFromName(std::string_view name) noexcept {
    for (auto& e : kFaults)
        if (name == e.name) return e.fault;
    return std::nullopt;
}

const char* GameTransportName(GameTransport t) noexcept {
    switch (t) {
    case GameTransport::Tcp: return "tcp";
    case GameTransport::Ws: return "ws";
    case GameTransport::Wss: return "wss";
    }
    return "?";
}

// ---- catalogue ----

GameCatalogue GameCatalogue::FromJson(const json& j) {
    if (!j.is_object()) Bad("catalogue: not a JSON object");
    GameCatalogue c;
    if (!j.contains("system") || !j["system"].is_object()) Bad("catalogue: \"system\" missing");
    c.systemModule = Id(j["system"], "module", "catalogue system");
    c.md5Command = Id(j["system"], "md5", "catalogue system");
    c.requestCommand = Id(j["system"], "request", "catalogue system");
    if (c.md5Command == c.requestCommand) Bad("catalogue system: \"md5\" and \"request\" are the same command");
    if (!j.contains("account") || !j["account"].is_object()) Bad("catalogue: \"account\" missing");
    c.accountModule = Id(j["account"], "module", "catalogue account");
    auto records = [&](const char* key, auto add) {
        if (!j.contains(key)) return;
        if (!j[key].is_array()) Bad(std::string("catalogue: \"") + key + "\" is not an array");
        for (auto& r : j[key]) {
            if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
                Bad(std::string("catalogue ") + key + ": a record without a \"name\"");
            add(r, r["name"].get<std::string>());
        }
    };
    records("enums", [&](const json& r, const std::string& name) {
        Enum e{Id(r, "code", "catalogue enum"), name, Names(r, "values", "catalogue enum " + name)};
        if (c.FindEnum(e.code) || c.FindEnum(name)) Bad("catalogue: enumeration " + name + " given twice");
        c.enums.push_back(std::move(e));
    });
    records("types", [&](const json& r, const std::string& name) {
        Type t{Id(r, "code", "catalogue type"), name, Names(r, "fields", "catalogue type " + name)};
        if (c.FindType(t.code) || c.FindType(name)) Bad("catalogue: type " + name + " given twice");
        if (t.fields.size() > 255) Bad("catalogue: type " + name + " has more than 255 fields");
        c.types.push_back(std::move(t));
    });
    return c;
}

GameCatalogue GameCatalogue::Load(const std::string& path) { return FromJson(ReadJson(path)); }

json GameCatalogue::ToJson() const {
    json j;
    j["system"] = {{"module", systemModule}, {"md5", md5Command}, {"request", requestCommand}};
    j["account"] = {{"module", accountModule}};
    j["enums"] = json::array();
    for (auto& e : enums) j["enums"].push_back({{"code", e.code}, {"name", e.name}, {"values", e.values}});
    j["types"] = json::array();
    for (auto& t : types) j["types"].push_back({{"code", t.code}, {"name", t.name}, {"fields", t.fields}});
    return j;
}

const GameCatalogue::Type* GameCatalogue::FindType(int code) const {
    for (auto& t : types)
        if (t.code == code) return &t;
    return nullptr;
}

const GameCatalogue::Type* GameCatalogue::FindType(const std::string& name) const {
    for (auto& t : types)
        if (t.name == name) return &t;
    for (auto& t : types)
        if (ShortName(t.name) == name) return &t;
    return nullptr;
}

const GameCatalogue::Enum* GameCatalogue::FindEnum(int code) const {
    for (auto& e : enums)
        if (e.code == code) return &e;
    return nullptr;
}

const GameCatalogue::Enum* GameCatalogue::FindEnum(const std::string& name) const {
    for (auto& e : enums)
        if (e.name == name) return &e;
    for (auto& e : enums)
        if (ShortName(e.name) == name) return &e;
    return nullptr;
}

// ---- script ----

GameRule GameRule::FromJson(const json& j) {
    if (!j.is_object()) Bad("rule: not a JSON object");
    static const char* const kKeys[] = {"module", "cmd",   "when",   "reply", "echo",  "rawBody",
                                        "replyCmd", "error", "delayMs", "pushes", "fault", "times", "login"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* x) { return k == x; }) == std::end(kKeys))
            Bad("rule: unknown key \"" + k + "\"");
    }
    GameRule r;
    r.module = OptId(j, "module", "rule");
    r.cmd = OptId(j, "cmd", "rule");
    if (j.contains("when")) {
        if (!j["when"].is_object()) Bad("rule: \"when\" is not an object");
        r.when = j["when"];
    }
    if (j.contains("reply")) r.reply = j["reply"];
    r.echo = Flag(j, "echo", false, "rule");
    if (j.contains("rawBody")) {
        if (!j["rawBody"].is_string()) Bad("rule: \"rawBody\" is not a hex text");
        const std::string hex = j["rawBody"].get<std::string>();
        if (hex.size() % 2) Bad("rule: \"rawBody\" has an odd number of digits");
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) Bad("rule: \"rawBody\" is not a hex text");
            bytes.push_back(uint8_t(hi * 16 + lo));
        }
        r.rawBody = std::move(bytes);
    }
    r.replyCmd = OptId(j, "replyCmd", "rule");
    r.error = Flag(j, "error", false, "rule");
    r.delayMs = Int(j, "delayMs", 0, 0, 600000, "rule");
    if (j.contains("pushes")) {
        if (!j["pushes"].is_array()) Bad("rule: \"pushes\" is not an array");
        for (auto& p : j["pushes"]) {
            if (!p.is_object()) Bad("rule: a push is not an object");
            r.pushes.push_back(GamePush{Id(p, "module", "push"), Id(p, "cmd", "push"),
                                        p.contains("body") ? p["body"] : json(),
                                        Flag(p, "error", false, "push")});
        }
    }
    if (j.contains("fault")) {
        if (!j["fault"].is_string()) Bad("rule: \"fault\" is not a text");
        auto f = GameFaultFromName(j["fault"].get<std::string>());
        if (!f) Bad("rule: unknown fault \"" + j["fault"].get<std::string>() + "\"");
        r.fault = *f;
    }
    r.times = Int(j, "times", -1, -1, std::numeric_limits<int>::max(), "rule");
    if (j.contains("login")) {
        const json& l = j["login"];
        if (!l.is_object() || !l.contains("type") || !l["type"].is_string())
            Bad("rule: \"login\" needs a \"type\" text");
        for (auto it = l.begin(); it != l.end(); ++it)
            if (it.key() != "type" && it.key() != "refused") Bad("rule login: unknown key \"" + it.key() + "\"");
        r.loginType = l["type"].get<std::string>();
        if (l.contains("refused")) {
            r.loginRefused = Int(l, "refused", 1, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max(), "rule login");
            if (r.loginRefused == 0) Bad("rule login: \"refused\" is not a non-zero integer");
        }
    }
    return r;
}

json GameRule::ToJson() const {
    json j = json::object();
    if (module) j["module"] = *module;
    if (cmd) j["cmd"] = *cmd;
    if (!when.empty()) j["when"] = when;
    if (reply) j["reply"] = *reply;
    if (echo) j["echo"] = true;
    if (rawBody) {
        static const char* const kHex = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : *rawBody) {
            hex.push_back(kHex[b >> 4]);
            hex.push_back(kHex[b & 15]);
        }
        j["rawBody"] = hex;
    }
    if (replyCmd) j["replyCmd"] = *replyCmd;
    if (error) j["error"] = true;
    if (delayMs) j["delayMs"] = delayMs;
    if (!pushes.empty()) {
        j["pushes"] = json::array();
        for (auto& p : pushes) j["pushes"].push_back({{"module", p.module}, {"cmd", p.cmd}, {"body", p.body}, {"error", p.error}});
    }
    if (fault != GameFault::None) j["fault"] = GameFaultName(fault);
    if (times != -1) j["times"] = times;
    if (loginType) j["login"] = {{"type", *loginType}, {"refused", loginRefused}};
    return j;
}

std::vector<GameAccount> GameAccount::FromJson(const json& j) {
    if (!j.is_object() || !j.contains("accounts") || !j["accounts"].is_array())
        Bad("accounts: no \"accounts\" array");
    std::vector<GameAccount> out;
    for (auto& a : j["accounts"]) {
        // The error names the entry, never a value: the file holds passwords.
        const std::string where = "accounts: entry " + std::to_string(out.size() + 1);
        if (!a.is_object()) Bad(where + " is not an object");
        for (const char* key : {"account", "password", "name"})
            if (!a.contains(key) || !a[key].is_string()) Bad(where + " has no \"" + key + "\" text");
        GameAccount g{a["account"].get<std::string>(), a["password"].get<std::string>(), a["name"].get<std::string>()};
        if (g.account.empty()) Bad(where + " has an empty account");
        for (auto& o : out)
            if (o.account == g.account) Bad(where + " repeats an account");
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<GameAccount> GameAccount::Load(const std::string& path) {
    json j;
    try {
        j = ReadJson(path);
    } catch (const std::exception&) {
        // A parse error quotes the text around it, which may be a password.
        Bad("accounts: " + path + " cannot be read as JSON");
    }
    return FromJson(j);
}

GameScript GameScript::FromJson(const json& j) {
    GameScript s;
    if (!j.is_object() || !j.contains("rules") || !j["rules"].is_array()) Bad("script: {\"rules\": [...]} expected");
    for (auto& r : j["rules"]) s.rules.push_back(GameRule::FromJson(r));
    return s;
}

GameScript GameScript::Load(const std::string& path) { return FromJson(ReadJson(path)); }

}  // namespace devserver
