// duru_qlz: QuickLZ level-1 blocks of files, in the form the game server
// sends (packet bodies, long strings, the protocol description).
//   duru_qlz compress <in> <out>     one block of the whole file
//   duru_qlz decompress <in> <out>   the file must be exactly one block
// Decompression keeps the network's size limit (16 MiB of output).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include "ToolLog.h"

#include "net/codec/QuickLZ.h"

namespace {

int Usage() {
    std::cerr << "usage: duru_qlz compress <in> <out>\n"
                 "       duru_qlz decompress <in> <out>\n";
    return 2;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

}  // namespace

static int Run(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string mode = argv[1], inPath = argv[2], outPath = argv[3];
    if (mode != "compress" && mode != "decompress") return Usage();
    std::vector<uint8_t> input;
    if (!ReadAll(inPath, input)) {
        std::cerr << "duru_qlz " << mode << ": cannot read " << inPath << "\n";
        return 1;
    }
    BF::Network::QuickLZ qlz;
    std::vector<uint8_t> output;
    const auto r = mode == "compress" ? qlz.Compress(input, output) : qlz.Decompress(input, output);
    if (!r) {
        std::cerr << "duru_qlz " << mode << ": " << inPath << ": " << BF::Network::QuickLZErrorText(r.error) << "\n";
        return 1;
    }
    if (!WriteAll(outPath, output.data(), r.size)) {
        std::cerr << "duru_qlz " << mode << ": cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << input.size() << " -> " << r.size << " bytes\n";
    return 0;
}

int main(int argc, char** argv) {
    return tools::RunLogged("duru_qlz", [&] { return Run(argc, argv); });
}
