/*
 * Collects one readable stream and one CRC-32 per file name, then writes them out as a single
 * archive. Start drives the work as a routine: GetStreams opens each patch and Init puts its
 * entries in the map, the source packs go through Init after them, and Generate writes the result.
 * Nothing is copied while the map is built, so the opened archives must live until Generate has
 * finished. The member buffer `bytes` serves the checksums, the copying and the encryption in
 * turn, so these steps cannot overlap.
 */
#include "resources/update/PatchUnite.h"

#include <filesystem>
#include <limits>

#include "core/log/Log.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/Tea.h"
#include "resources/transfer/FileList.h"
#include "resources/update/UpdateText.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"
#include "runtime/BinaryWriter.h"
#include "runtime/FileStream.h"

namespace BF {

namespace {

namespace fs = std::filesystem;

// An archive whose table read reports failure instead of keeping a part.
class TableArchive final : public Archive {
public:
    using Archive::Archive;
    // The entries go into a local vector first, so a table that fails halfway leaves the archive
    // without items. The announced count only sizes the vector; a negative one turns into a huge
    // size_t, makes reserve throw and ends in the same catch.
    bool ReadTable() {
        std::vector<FileItem> items;
        try {
            ReadInfo([&](FileItem&& item) { items.push_back(std::move(item)); },
                     [&](int32_t count) { items.reserve(size_t(count)); });
        } catch (const std::exception& e) {
            Log::Error("file:{0} {1} init error!", data_file(), data_offset());
            Log::Exception(e);
            return false;
        }
        set_fileItems(std::move(items));
        return true;
    }
};

// Opens and reads a patch or source archive; null (logged) when it cannot.
std::unique_ptr<Archive> OpenArchive(const std::string& file) {
    // Opening and table reading fail separately: the constructor throws, while ReadTable logs and
    // returns false. Both end as null, so callers have one case to test.
    std::unique_ptr<TableArchive> archive;
    try {
        archive = std::make_unique<TableArchive>(file, 0);
    } catch (const std::exception& e) {
        Log::Error("file:{0} open error!", file);
        Log::Exception(e);
        return nullptr;
    }
    if (!archive->ReadTable()) return nullptr;
    return archive;
}

}  // namespace

PatchUnite::PatchUnite() : crc32(std::make_shared<Crc32>()), bytes(size_t(WorkBufferSize)) {}
PatchUnite::~PatchUnite() = default;

// Add patches oldest first: Start walks the list from its end and takes the last one added as the
// newest.
void PatchUnite::AddPatch(const std::string& file, const std::string& pass) {
    mPatchList.push_back(Patch{file, pass, nullptr});
    total_.store(int32_t(mPatchList.size()), std::memory_order_relaxed);
}

// Returns a copy made under the lock, because the routine may replace the string while another
// thread asks for it.
std::string PatchUnite::desc() const {
    std::lock_guard lock(descMutex_);
    return desc_;
}
void PatchUnite::SetDesc(std::string text) {
    std::lock_guard lock(descMutex_);
    desc_ = std::move(text);
}

rt::Ref<rt::MemoryStream> PatchUnite::Crc32sToStream(std::span<const uint32_t> crc32s) {
    std::vector<uint8_t> out;
    out.reserve(crc32s.size() * 4);
    // Lowest byte first: 0x11223344 becomes 44 33 22 11.
    for (uint32_t v : crc32s)
        for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
    return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(out));
}

// Overwrites `bytes` and resets the shared `crc32`, so it must not run while either is in use.
// Setting the position back lets the same stream be copied afterwards.
uint32_t PatchUnite::StreamToCrc32(rt::Stream& stream) {
    const int64_t start = stream.Position();
    crc32->Reset();
    for (;;) {
        const int32_t n = stream.Read(bytes);
        if (n <= 0) break;
        crc32->Update(std::span<const uint8_t>(bytes.data(), size_t(n)));
    }
    stream.Position(start);
    return crc32->Value();
}

// Takes each CRC from the cheapest place that has it: the archive's own CRC entry, else its file
// list, else by reading the data. Names already in the map are left alone, which is why the order
// of the calls decides which copy wins.
void PatchUnite::Init(const Archive& archive, StreamMap& streams) {
    const std::vector<Archive::FileItem>* items = archive.fileItems();
    if (!items || items->empty()) return;
    // The merged pack stores names with "/" only, and its own CRC entry:
    // "a\b" and "a/b" are one name (the first copy wins), and an input's
    // "crc32" entry is no file of it.
    auto key = [](const Archive::FileItem& item) {
        std::string name = item.name;
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    };
    auto wanted = [&](const std::string& name) {
        return name != MicroendPack::crc32 && !streams.Contains(name);
    };
    std::optional<std::vector<uint32_t>> crcs;
    if (MicroendPack::ReadCrc32(archive, *items, crcs)) {
        // The last entry is left out because it holds the CRCs themselves. With four entries,
        // indices 0 to 2 are files, and CRC i belongs to entry i.
        for (size_t i = 0; i + 1 < items->size(); ++i) {
            const Archive::FileItem& item = (*items)[i];
            if (const std::string name = key(item); wanted(name))
                streams.Add(name, {item.GetDStream(archive), (*crcs)[i]});
        }
        return;
    }
    auto computed = [&](const Archive::FileItem& item, const std::string& name) {
        auto window = item.GetDStream(archive);
        const uint32_t crc = StreamToCrc32(*window);
        // The window is closed but still stored, and Generate reads it again later. Closing here
        // avoids holding one open for each checksummed entry.
        window->TryClose();
        streams.Add(name, {window, crc});
    };
    const Archive::FileItem* listItem = archive.Find(Archive::archive_item_file);
    if (!listItem) {
        for (const Archive::FileItem& item : *items)
            if (const std::string name = key(item); wanted(name)) computed(item, name);
        return;
    }
    FileList list;
    {
        auto stream = listItem->GetStream(archive);
        list.Init(*stream);
    }
    for (const Archive::FileItem& item : *items) {
        const std::string name = key(item);
        if (!wanted(name)) continue;
        int32_t size = 0;
        uint32_t crc = 0;
        // The list is asked for the name as the archive spells it, while the map gets the "/"
        // form. An entry the list lacks is still merged, with a CRC computed from its data.
        if (list.TryGetValue(item.name, size, crc)) {
            streams.Add(name, {item.GetDStream(archive), crc});
        } else {
            Log::Error(item.name + " not find!");
            computed(item, name);
        }
    }
}

bool PatchUnite::GetStreams(Patch& patch, StreamMap& streams) {
    // The archive is kept in the Patch because the windows now in the map are taken from it.
    patch.archive = OpenArchive(patch.file);
    if (!patch.archive) return false;
    Init(*patch.archive, streams);
    return true;
}

rt::Routine PatchUnite::Start(std::string install_file, std::vector<std::string> sourcefiles, std::function<void()>) {
    progress(0.1f);
    StreamMap map;
    progress(0.2f);
    current_.store(0, std::memory_order_relaxed);
    const int32_t count = int32_t(mPatchList.size());

    // Newest patch first: the first copy of a name wins.
    for (int32_t i = count - 1; i >= 0; --i) {
        // n counts patches from 1 while i runs down: with three patches, i = 2 gives n = 1 and
        // progress 1/3. Progress starts over for the writing phase, so it does not only rise.
        const int32_t n = current_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (!GetStreams(mPatchList[size_t(i)], map)) {
            // A damaged patch is removed so that the next run fetches it again.
            error("patch:" + mPatchList[size_t(i)].file + " table unreadable!");
            mPatchList[size_t(i)].archive.reset();
            FileCache::FileDelete(mPatchList[size_t(i)].file);
            co_return;
        }
        SetDesc(update::Tr("读取补丁中:{0}/{1}", n, count));
        progress(float(n) / float(count));
        co_yield nullptr;
    }

    SetDesc(update::Tr("读取源补丁"));
    std::vector<std::unique_ptr<Archive>> sources;
    for (const std::string& path : sourcefiles) {
        std::error_code ec;
        // A source that does not exist is skipped without an error; one that exists but cannot be
        // read stops the merge below.
        if (path.empty() || !fs::exists(path, ec)) continue;
        auto archive = OpenArchive(path);
        if (!archive) {
            // Merging without the pack would lose its files: stop and keep everything.
            error("source:" + path + " table unreadable!");
            co_return;
        }
        // Sources come after the patches, so they only fill in names no patch has. Among sources,
        // the earlier path wins.
        Init(*archive, map);
        sources.push_back(std::move(archive));
        co_yield nullptr;
    }

    // Filtering waits until every pack is in the map. Done earlier, a dropped name could come back
    // from an older pack.
    if (isRemove) {
        VersionUpdate_PatchInfoCheck::RemoveByKey(
            map, [&](const std::string& name, const std::pair<rt::Ref<rt::Stream>, uint32_t>&) { return isRemove(name); });
        co_yield nullptr;
    }

    progress(0.5f);
    std::vector<std::pair<std::string, rt::Ref<rt::Stream>>> items;
    std::vector<uint32_t> crcs;
    items.reserve(map.Count() + 1);
    crcs.reserve(map.Count());
    // Both vectors are filled in one pass, so CRC i belongs to item i, the pairing Init relies on
    // when it reads such a pack.
    map.ForEach([&](const std::string& name, const std::pair<rt::Ref<rt::Stream>, uint32_t>& value) {
        items.emplace_back(name, value.first);
        crcs.push_back(value.second);
    });
    items.emplace_back(MicroendPack::crc32, Crc32sToStream(crcs));

    {
        auto writer = Generate(install_file, std::move(items), [this] {
            error(update::Tr("安装补丁失败，请检测硬盘空间是否充足!"));
        });
        while (writer.MoveNext()) co_yield nullptr;
    }
    // Leaving here keeps the patch files on disk, since they are deleted only after the new
    // archive is complete.
    if (error()) co_return;

    for (auto& archive : sources) archive->Close();
    sources.clear();
    bytes = std::vector<uint8_t>();
    for (Patch& patch : mPatchList) {
        if (patch.archive) patch.archive->Close();
        FileCache::FileDelete(patch.file);
    }
    mPatchList.clear();
    progress(1.0f);
    // Set last, so a watcher that sees it finds the patches already cleaned up.
    isDone(true);
}

// Writes the table first, then the data in table order, then encrypts the table in place. `error`
// is called before an exception leaves, so the failure is recorded as well as thrown.
rt::Routine PatchUnite::Generate(std::string file, std::vector<std::pair<std::string, rt::Ref<rt::Stream>>> items,
                                 std::function<void()> error) {
    try {
        std::error_code ec;
        // An old file has to go first because the stream below is opened with CreateNew.
        if (fs::exists(file, ec)) fs::remove(file);
        else if (fs::path parent = fs::path(file).parent_path(); !parent.empty()) fs::create_directories(parent);
    } catch (...) {
        error();
        throw;
    }

    std::vector<Archive::FileItem> table;
    table.reserve(items.size());
    // Offsets count from the first entry's data, not from the start of the file: sizes 100, 50 and
    // 7 give offsets 0, 100 and 150.
    int64_t offset = 0;
    for (const auto& [name, stream] : items) {
        Archive::FileItem fi;
        fi.name = name;
        for (char& c : fi.name)
            if (c == '\\') c = '/';
        const int64_t size = stream->Length();
        // Sizes and offsets are stored as int32, so both are tested before they are narrowed. The
        // running sum is 64-bit and cannot wrap here; the test after the loop covers the last
        // entry's end.
        if (size < 0 || size > std::numeric_limits<int32_t>::max() || offset > std::numeric_limits<int32_t>::max()) {
            error();
            throw rt::ArgumentException("An archive's data stays below 2 GiB.");
        }
        fi.offset = int32_t(offset);
        fi.size = int32_t(size);
        offset += size;
        table.push_back(std::move(fi));
    }
    if (offset > std::numeric_limits<int32_t>::max()) {
        error();
        throw rt::ArgumentException("An archive's data stays below 2 GiB.");
    }

    rt::Ref<rt::FileStream> stream;
    std::shared_ptr<rt::BinaryWriter> writer;
    int32_t H = 0;
    // The stream is still null when creating the file was what failed.
    auto fail = [&] {
        if (stream) stream->Close();
        error();
    };
    try {
        stream = rt::MakeRef<rt::FileStream>(file, rt::FileMode::CreateNew, rt::FileAccess::ReadWrite);
        writer = std::make_shared<rt::BinaryWriter>(*stream);
        H = Archive::WriteFileItems(*writer, table);
    } catch (...) {
        fail();
        throw;
    }

    // Read once, so a change to Speed takes effect at the next merge. With 3, items 0, 3 and 6
    // yield after each chunk, while 1, 2, 4 and 5 finish without yielding.
    const int32_t speed = std::max(1, Speed.load(std::memory_order_relaxed));
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        SetDesc(update::Tr("写入数据中") + rt::Format(", {0}/{1}", i + 1, n));
        progress(float(double(i + 1) / double(n)));
        {
            auto copy = VersionUpdate_PatchInfoCheck::CopyStream(items[i].second, writer, bytes, fail);
            while (copy.MoveNext())
                if (i % size_t(speed) == 0) co_yield nullptr;
        }
        items[i].second->Close();
    }
    try {
        // Comes last, once the data is written; H is what WriteFileItems returned for the table.
        Encrypt::Tea::EncryptStream(*stream, 0, H, bytes);
        stream->Close();
    } catch (...) {
        fail();
        throw;
    }
}

}  // namespace BF
