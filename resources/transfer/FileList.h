#pragma once
// A file list: relative path -> size and CRC-32 and, for files a server keeps
// gzip-compressed, the compressed size and CRC-32. Read from the text form
// ("filelist.txt": path, size, crc32[, compressSize, compressCrc32] separated
// by tabs, one file a line) or the byte form ("filelist.bytes": gzip of a
// varint count and the records); written in the text form.
//
// Damaged input ends the reading with a logged error; the records read
// before stay.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/packs/OrderedMap.h"
#include "runtime/Routine.h"
#include "runtime/Stream.h"

namespace BF {

class FileList {
public:
    class Info {
    public:
        Info(int32_t size, uint32_t crc32, int32_t compressSize, uint32_t compressCrc32)
            : size(size), crc32(crc32), compressSize(compressSize), compressCrc32(compressCrc32) {}
        int32_t size;
        uint32_t crc32;
        int32_t compressSize;
        uint32_t compressCrc32;
        bool compress() const noexcept { return compressSize != 0; }
    };
    using InfoRef = std::shared_ptr<const Info>;
    using Entry = std::pair<std::string, InfoRef>;

    // Records are shared between lists; never changed after reading.
    OrderedMap<InfoRef> fileToCrc32;

    FileList() = default;

    // Empties the list, reads the text form, closes the stream.
    void Init(rt::Stream& stream);
    // Logs "FileList Init {path} find!" or "... not find!" (then empty).
    void Init(const std::string& path);
    // Empties the list, reads the byte form, closes the stream.
    void InitCompress(rt::Stream& stream);
    void InitCompress(const std::string& path);

    // The text form of the whole list, three fields a record, "\n" after each.
    std::optional<std::string> SaveToText() const;

    bool TryGetValue(std::string_view path, int32_t& size, uint32_t& crc32) const;
    const Info* Get(std::string_view path) const;
    // Raises rt::ArgumentException for a path already present.
    void Add(const std::string& path, InfoRef info);
    void Add(const std::string& path, const Info& info) { Add(path, std::make_shared<const Info>(info)); }
    bool has(std::string_view path) const { return fileToCrc32.Contains(path); }
    bool Remove(std::string_view path) { return fileToCrc32.Remove(path); }
    size_t Count() const noexcept { return fileToCrc32.Count(); }

    // Pairs present in both (this entry, the other's entry), then entries only
    // in this list, then entries only in the other; all three groups are
    // gathered before the first callback, so callbacks may change either list.
    void Compare(const FileList& other, const std::function<void(const Entry&, const Entry&)>& common,
                 const std::function<void(const Entry&)>& selfhas, const std::function<void(const Entry&)>& otherhas) const;

    // The byte form of a list (publishing tools and tests; the client only reads it).
    std::vector<uint8_t> ToCompressBytes() const;
};

class FileCache {
public:
    static constexpr const char* filelist = "filelist.txt";
    static constexpr const char* filelist_zip = "filelist.bytes";
    static constexpr const char* version = "version.txt";
    static constexpr const char* current_filelist = "current_filelist.txt";

    // Deletes the file when it exists.
    static void FileDelete(const std::string& file);

    using OnFile = std::function<void(const std::string& path, const FileList::InfoRef& info)>;
    // Brings `currentList` and the folder `localPath` (ends with "/") up to
    // date with the server's list at `serverUrl` (ends with "/"): files to
    // keep go to onLocalFile, files to fetch to onServerFile; local copies
    // that changed or that the server no longer lists are deleted and dropped
    // from the list (onOk's dirty). onError ends it without onOk. A name that
    // would leave `localPath` is refused (logged) and never deleted or reported.
    static rt::Routine Init(std::shared_ptr<FileList> currentList, std::string localPath, std::string serverUrl,
                            OnFile onLocalFile, OnFile onServerFile, std::function<void(const std::string&)> onError,
                            std::function<void(bool dirty)> onOk);

private:
    // An in-memory download checked against `crc32`; onEnd(bytes, none) or
    // onEnd(none, error text).
    static rt::Routine DownHttp(std::string url, uint32_t crc32,
                                std::function<void(std::vector<uint8_t>*, const std::string*)> onEnd);
    // The file's CRC-32 (1 MiB a read) and its stream rewound to 0; 0 and no
    // stream (logged) on any failure.
    static uint32_t GetStreamAndCrc32(const std::string& file, rt::Ref<rt::Stream>& stream);
};

}  // namespace BF
