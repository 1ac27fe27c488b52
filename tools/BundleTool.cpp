// duru_bundle: asset bundles of the engine's own format.
//   duru_bundle build <folder> <out.ab> [--name <bundle name>] [--prefix <asset path prefix>]
//       every file below the folder becomes an entry (asset path = prefix + relative name)
//   duru_bundle list <bundle> [offset]
//       the entries of a bundle that starts at `offset` of the file
#include <exception>
#include <iostream>
#include <string>

#include "ToolLog.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/bundles/BundleFormat.h"

namespace {

int Usage() {
    std::cerr << "usage: duru_bundle build <folder> <out.ab> [--name <name>] [--prefix <prefix>]\n"
                 "       duru_bundle list <bundle> [offset]\n";
    return 2;
}

int List(const std::string& file, uint64_t offset) {
    auto source = engine::bundle::FileSource(file, offset);
    engine::bundle::Table table;
    std::string error;
    if (!engine::bundle::ReadTable(*source, table, error)) {
        std::cerr << "duru_bundle list: " << file << ": " << error << "\n";
        return 1;
    }
    std::cout << "bundle " << table.name << ", " << table.header.length << " bytes, " << table.entries.size()
              << " entries\n";
    for (const auto& e : table.entries)
        std::cout << e.path << "\t" << engine::AssetKindName(e.kind) << "\t" << e.length << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    tools::ToolLog log("duru_bundle " + mode);
    try {
        if (mode == "list" && (argc == 3 || argc == 4)) {
            uint64_t offset = 0;
            if (argc == 4) {
                const std::string text = argv[3];
                size_t used = 0;
                try {
                    offset = std::stoull(text, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (used == 0 || used != text.size() || text[0] == '-') return Usage();
            }
            const int code = List(argv[2], offset);
            return code != 0 || log.errors() == 0 ? code : 1;
        }
        if (mode != "build" || argc < 4) return Usage();
        engine::bundle::BuildOptions options;
        for (int i = 4; i < argc; i += 2) {
            const std::string flag = argv[i];
            if (i + 1 >= argc) return Usage();
            if (flag == "--name") options.name = argv[i + 1];
            else if (flag == "--prefix") options.prefix = argv[i + 1];
            else return Usage();
        }
        std::cout << engine::bundle::BuildFolder(argv[2], argv[3], options) << " entries\n";
    } catch (const std::exception& e) {
        log.Refuse(e.what());
    }
    return log.errors() == 0 ? 0 : 1;
}
