#pragma once
// Writing a served on-demand store folder from a folder of resource files:
// every file plain at its name, gzip-compressed under "zip/", both again
// under hashed names ("hc/{h}", "hc/z/{h}"; "resoruce_config" only plain),
// the list "filelist.txt" (five fields for compressed files) and
// "version.txt" (the list's CRC-32). The tools, the tests and the local
// server build their stores with this; the client only reads them.
#include <functional>
#include <string>

#include "resources/transfer/FileList.h"

namespace BF {

class MicroendStoreWriter {
public:
    // Which files the server keeps compressed (none when empty).
    using Compress = std::function<bool(const std::string& name)>;
    // Writes the store of every file below `folder` into `out`; returns the list.
    static FileList Write(const std::string& folder, const std::string& out, const Compress& compress = {});
    // The same for one file's bytes (tests): adds it to `list` and writes its copies.
    static void WriteFile(const std::string& out, const std::string& name, const std::string& bytes,
                          bool compress, FileList& list);
    // The list in the five-field text form, "version.txt" beside it.
    static void WriteList(const std::string& out, const FileList& list);
    // The store's hashed name of `name`, as unsigned decimal text.
    static std::string HashName(const std::string& name);
};

}  // namespace BF
