// duru_respack: the resource server's and the packs' files.
//   duru_respack archive <folder> <out.awb>          packs every file of the folder
//   duru_respack extract <archive> <folder>          writes an archive's entries out
//   duru_respack filelist <folder> <filelist.txt>    sizes and CRC-32s, text form
//   duru_respack filelist-bytes <folder> <filelist.bytes>   the same, gzip byte form
//   duru_respack version <text> <version.txt>
//   duru_respack assettables <bundle folder> <out folder>   "allassets" and "atlasinfo" of the bundles
//   duru_respack store <folder> <out folder>         a served on-demand store of the folder
// Each refused or failed entry is one line on standard error; the tool then
// ends with 1 (also when the other entries were written), 2 for bad arguments.
#include <exception>
#include <iostream>
#include <string>

#include "ToolLog.h"
#include "core/log/Log.h"
#include "resources/assets/AssetTableBuilder.h"
#include "resources/packs/MicroendStoreWriter.h"
#include "resources/packs/PackBuilder.h"

namespace {

int Usage() {
    std::cerr << "usage: duru_respack archive <folder> <out.awb>\n"
                 "       duru_respack extract <archive> <folder>\n"
                 "       duru_respack filelist <folder> <filelist.txt>\n"
                 "       duru_respack filelist-bytes <folder> <filelist.bytes>\n"
                 "       duru_respack version <text> <version.txt>\n"
                 "       duru_respack assettables <bundle folder> <out folder>\n"
                 "       duru_respack store <folder> <out folder>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string mode = argv[1], a = argv[2], b = argv[3];
    tools::ToolLog log("duru_respack " + mode);
    try {
        if (mode == "archive") {
            std::cout << BF::PackBuilder::PackFolder(a, b) << " entries\n";
        } else if (mode == "extract") {
            std::cout << BF::PackBuilder::Extract(a, b) << " entries\n";
        } else if (mode == "filelist") {
            BF::PackBuilder::WriteFileListText(BF::PackBuilder::MakeFileList(a), b);
        } else if (mode == "filelist-bytes") {
            BF::PackBuilder::WriteFileListBytes(BF::PackBuilder::MakeFileList(a), b);
        } else if (mode == "assettables") {
            const auto tables = BF::AssetTableBuilder::Scan(a);
            BF::AssetTableBuilder::Write(tables, b);
            std::cout << tables.bundles.size() << " bundles, " << tables.atlases.size() << " atlases\n";
        } else if (mode == "store") {
            // Files the server keeps compressed: everything but the bundles,
            // which are read in place by byte range.
            const auto list = BF::MicroendStoreWriter::Write(
                a, b, [](const std::string& name) { return !name.starts_with("AB/"); });
            std::cout << list.Count() << " files\n";
        } else if (mode == "version") {
            BF::PackBuilder::WriteVersion(a, b);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        log.Refuse(e.what());
    }
    return log.errors() == 0 ? 0 : 1;
}
