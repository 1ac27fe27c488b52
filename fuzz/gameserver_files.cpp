// The game server's catalogue, script and accounts files over arbitrary
// bytes: a file either loads or fails with the file's own error (a
// std::runtime_error naming what is wrong); nothing else escapes, and what
// loaded writes itself out and reads back the same.
// Input: one byte choosing the file (0 catalogue, 1 script, 2 accounts),
// then the file's text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "devserver/GameServer.h"

namespace {

using nlohmann::json;

void Catalogue(const json& j) {
    devserver::GameCatalogue c;
    try {
        c = devserver::GameCatalogue::FromJson(j);
    } catch (const std::runtime_error&) {
        return;
    }
    fuzz::Check(devserver::GameCatalogue::FromJson(c.ToJson()).ToJson() == c.ToJson());
    // The description of what loaded can be written.
    devserver::GameOptions o;
    o.catalogue = c;
    devserver::GameServer server(std::move(o));
    fuzz::Check(!server.description().empty() && server.digest().size() == 32);
}

void Script(const json& j) {
    devserver::GameScript s;
    try {
        s = devserver::GameScript::FromJson(j);
    } catch (const std::runtime_error&) {
        return;
    }
    for (auto& r : s.rules) fuzz::Check(devserver::GameRule::FromJson(r.ToJson()).ToJson() == r.ToJson());
}

void Accounts(const json& j) {
    try {
        auto a = devserver::GameAccount::FromJson(j);
        for (auto& x : a) fuzz::Check(!x.account.empty());
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const json j = json::parse(data + 1, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    switch (data[0] % 3) {
        case 0:
            Catalogue(j);
            break;
        case 1:
            Script(j);
            break;
        default:
            Accounts(j);
            break;
    }
    return 0;
}
