// duru_pack: writes module files (flag byte, payload, trailing byte).
//   duru_pack module <flag> --key <private key> <input> <output>
//       signs a built module with the Ed25519 key (PEM) and packs it; flag 2
//       scrambles the payload with the build's tables
//   duru_pack metadata <flag> <module name> <framework library> <output>
//       packs the supplementary metadata of a framework module for that library's build
//   duru_pack manifest --key <private key> <folder> <output>
//       writes the signed manifest of a desktop build's files: the SHA-256
//       and size of every file below the folder, signed with the key
//       (the output, when inside the folder, is not listed)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include "ToolLog.h"

#include "runtime/ElfImage.h"
#include "runtime/ModuleFile.h"
#include "runtime/ModuleSignature.h"
#include "runtime/Registry.h"
#include "resources/update/UpdateManifest.h"

namespace {

// Turns command-line arguments into a packed module, a packed metadata file or a signed manifest.
// Run picks the branch by mode and exact argument count, reads the inputs whole into memory,
// builds the result there and writes the output last, so a failure before that leaves an existing
// output untouched. Modules and manifests are signed with a private key; metadata is bound to a
// library's build id instead. Exit codes are 0 for success, 1 for failed work and 2 for wrong
// usage.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p(path);
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int Usage() {
    std::cerr << "usage: duru_pack module <flag> --key <private key> <input> <output>\n"
                 "       duru_pack metadata <flag> <module name> <framework library> <output>\n"
                 "       duru_pack manifest --key <private key> <folder> <output>\n";
    return 2;
}

// Only the exact texts 0 and 2 are accepted, so 1 or 02 ends in the usage text. On refusal flag
// keeps its old value.
bool ParseFlag(const char* text, uint8_t& flag) {
    std::string s(text);
    if (s == "0") flag = rt::ModuleFile::FlagPlain;
    else if (s == "2") flag = rt::ModuleFile::FlagScrambled;
    else return false;
    return true;
}

}  // namespace

static int Run(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string mode = argv[1];
    uint8_t flag = 0;
    // The count is tested first, so argv[3] is known to exist when it is read.
    if (mode == "module" && argc == 7 && std::string(argv[3]) == "--key") {
        if (!ParseFlag(argv[2], flag)) return Usage();
        std::vector<uint8_t> pem, image;
        if (!ReadFile(argv[4], pem)) {
            std::cerr << "duru_pack: cannot read the key " << argv[4] << "\n";
            return 1;
        }
        std::string error;
        // The key text is a view into pem, not a copy, so pem must stay alive during the call.
        auto key = rt::ModuleSignature::ReadPrivateKey({reinterpret_cast<const char*>(pem.data()), pem.size()}, error);
        if (!key) {
            std::cerr << "duru_pack: " << argv[4] << ": " << error << "\n";
            return 1;
        }
        if (!ReadFile(argv[5], image)) {
            std::cerr << "duru_pack: cannot read " << argv[5] << "\n";
            return 1;
        }
        // Signing comes before packing, so the signature covers the plain image whatever the flag.
        // A reader has to unpack first and verify afterwards.
        auto payload = rt::ModuleSignature::Sign(image, *key, error);
        if (!payload) {
            std::cerr << "duru_pack: " << error << "\n";
            return 1;
        }
        if (!WriteFile(argv[6], rt::ModuleFile::Pack(*payload, flag))) {
            std::cerr << "duru_pack: cannot write " << argv[6] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "manifest" && argc == 6 && std::string(argv[2]) == "--key") {
        std::vector<uint8_t> pem;
        if (!ReadFile(argv[3], pem)) {
            std::cerr << "duru_pack: cannot read the key " << argv[3] << "\n";
            return 1;
        }
        std::string error;
        auto key = rt::ModuleSignature::ReadPrivateKey({reinterpret_cast<const char*>(pem.data()), pem.size()}, error);
        if (!key) {
            std::cerr << "duru_pack: " << argv[3] << ": " << error << "\n";
            return 1;
        }
        // This lists what is in the folder now, which can include the output of an earlier run.
        auto manifest = BF::UpdateManifest::OfFolder(argv[4], error);
        if (!manifest) {
            std::cerr << "duru_pack: " << error << "\n";
            return 1;
        }
        std::error_code ec;
        // The output may not exist yet, and weakly_canonical accepts paths whose last parts are
        // missing.
        const auto out = std::filesystem::weakly_canonical(argv[5], ec);
        const auto folder = std::filesystem::weakly_canonical(argv[4], ec);
        const std::string inside = std::filesystem::relative(out, folder, ec).generic_string();
        // An old output must not be listed, since its hash would be stale once the file is
        // rewritten. For folder build, build/list.txt gives list.txt and is dropped, while
        // dist/list.txt gives ../dist/list.txt and nothing is erased.
        if (!ec && !inside.empty() && inside.rfind("..", 0) != 0) manifest->entries.erase(inside);
        // The text is made after the erase, so the signature covers the final list.
        const std::string text = manifest->ToText();
        auto payload = rt::ModuleSignature::Sign(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), *key, error);
        if (!payload) {
            std::cerr << "duru_pack: " << error << "\n";
            return 1;
        }
        // The signed manifest is written as it is, without the flag and trailing bytes that Pack
        // adds to modules.
        if (!WriteFile(argv[5], *payload)) {
            std::cerr << "duru_pack: cannot write " << argv[5] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "metadata" && argc == 6) {
        if (!ParseFlag(argv[2], flag)) return Usage();
        std::vector<uint8_t> library;
        if (!ReadFile(argv[4], library)) {
            std::cerr << "duru_pack: cannot read " << argv[4] << "\n";
            return 1;
        }
        // The build id ties the metadata to one build of the library, so a library without one is
        // refused.
        std::string id = rt::elf::BuildIdOfImage(library);
        if (id.empty()) {
            std::cerr << "duru_pack: " << argv[4] << " has no build id\n";
            return 1;
        }
        if (!WriteFile(argv[5], rt::ModuleFile::Pack(rt::Registry::MakeMetadata(argv[3], id), flag))) {
            std::cerr << "duru_pack: cannot write " << argv[5] << "\n";
            return 1;
        }
        return 0;
    }
    // Unknown modes and wrong argument counts both end here.
    return Usage();
}

int main(int argc, char** argv) {
    return tools::RunLogged("duru_pack", [&] { return Run(argc, argv); });
}
