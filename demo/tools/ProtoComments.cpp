// Writes the comment file "protoComments.bytes" from the "commands" of a game
// catalogue: an int16 count, then per command its module id and command id
// (int16 each, little-endian) and its comment as a 7-bit-group length and
// UTF-8 bytes.
//   demo_protocomments CATALOGUE.json OUT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Low byte first; the masks keep the two's complement bits, so -2 becomes FE FF.
void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

// Takes the value at 64 bits before the range check, so 40000 is refused instead of wrapping to a
// negative id. On false, out keeps its old value.
bool Id(const nlohmann::json& j, const char* key, int& out) {
    if (!j.contains(key) || !j[key].is_number_integer()) return false;
    const int64_t v = j[key].get<int64_t>();
    if (v < INT16_MIN || v > INT16_MAX) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_protocomments CATALOGUE.json OUT\n");
        return 2;
    }
    nlohmann::json catalogue;
    try {
        std::ifstream in(argv[1]);
        catalogue = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_protocomments: %s: %s\n", argv[1], e.what());
        return 1;
    }
    // A catalogue without "commands" counts as an empty list and gives a two-byte file holding
    // count 0.
    const nlohmann::json commands = catalogue.value("commands", nlohmann::json::array());
    // The count is stored as a signed 16-bit number, hence the limit.
    if (!commands.is_array() || commands.size() > INT16_MAX) {
        std::fprintf(stderr, "demo_protocomments: \"commands\" is not an array of at most 32767 entries\n");
        return 1;
    }
    std::vector<uint8_t> out;
    Put16(out, int(commands.size()));
    for (const auto& c : commands) {
        int module = 0, cmd = 0;
        if (!c.is_object() || !Id(c, "module", module) || !Id(c, "cmd", cmd) || !c.contains("comment") ||
            !c["comment"].is_string()) {
            std::fprintf(stderr, "demo_protocomments: a command needs 16-bit \"module\", \"cmd\" and a \"comment\" text\n");
            return 1;
        }
        Put16(out, module);
        Put16(out, cmd);
        const std::string text = c["comment"].get<std::string>();
        // The length counts UTF-8 bytes, not characters.
        uint64_t n = text.size();
        // Lowest seven bits first, with the high bit set while more groups follow: 300 becomes AC
        // 02. The test comes last so that an empty comment still writes its single 0 byte.
        do {
            uint8_t b = uint8_t(n & 0x7F);
            n >>= 7;
            if (n) b |= 0x80;
            out.push_back(b);
        } while (n);
        out.insert(out.end(), text.begin(), text.end());
    }
    // Opened only once every command has passed, so a bad entry leaves an existing output file as
    // it was.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) {
        std::fprintf(stderr, "demo_protocomments: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
