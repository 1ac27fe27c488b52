// The game server's reading of request bodies over arbitrary bytes: a body
// either reads into a value tree or fails with the coder's error, and a tree
// it read writes again (or fails the same way) and reads back.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "devserver/GameCoder.h"

namespace {

const devserver::GameCatalogue& Catalogue() {
    static const devserver::GameCatalogue c = devserver::GameCatalogue::FromJson(nlohmann::json::parse(R"({
        "system": {"module": 1, "md5": 1, "request": 2},
        "account": {"module": 2},
        "enums": [{"code": 1, "name": "game.proto.Color", "values": ["Red", "Green", "Blue"]}],
        "types": [
            {"code": 10, "name": "game.proto.LoginReq", "fields": ["account", "password", "time"]},
            {"code": 12, "name": "game.proto.Item", "fields": ["id", "count"]}
        ]})"));
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    devserver::GameCoder coder(Catalogue());
    nlohmann::json tree;
    try {
        tree = coder.Decode(data, size);
    } catch (const devserver::GameCoderError&) {
        return 0;
    }
    std::vector<uint8_t> again;
    try {
        again = coder.Encode(tree);
    } catch (const devserver::GameCoderError&) {
        return 0;  // e.g. an object of a known type with more values than fields
    }
    bool readBack = true;
    try {
        coder.Decode(again.data(), again.size());
    } catch (const devserver::GameCoderError&) {
        readBack = false;
    }
    fuzz::Check(readBack);
    return 0;
}
