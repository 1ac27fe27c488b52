/*
 * Reads and writes pack archives: an enciphered table of names, offsets and sizes, followed by the
 * entries' plain bytes. Generate writes one, and ReadInfo checks and decodes the table, from which
 * InitDefault keeps the entries and the version line. Entry bytes are read through windows that
 * either own a file stream or share one PackFile. A shared PackFile reads by position and has no
 * cursor, so many windows can use it at once. Linked decides whether that open file still stands
 * for the name on disk.
 */
#include "resources/packs/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/log/Log.h"
#include "resources/packs/Tea.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Windows

Archive::PartialInputStream::PartialInputStream(rt::Ref<rt::Stream> stream, int64_t start, int64_t length)
    : StreamWindow(start, std::max<int64_t>(length, 0)), baseStream_(std::move(stream)) {
    // The window counts in positions of the base stream, so the base has to stand at the window's
    // start before the first read.
    baseStream_->Position(start);
}

Archive::PartialInputStream::PartialInputStream(const std::string& file, int64_t start, int64_t length)
    : StreamWindow(start, std::max<int64_t>(length, 0)),
      baseStream_(rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::Read)) {
    baseStream_->Position(start);
}

Archive::PartialInputStream::PartialInputStream(rt::Ref<PackFile> file, int64_t start, int64_t length)
    : StreamWindow(start, std::max<int64_t>(length, 0)), file_(std::move(file)) {}

// A window over a PackFile has no base stream. Once closed it has no file either, so moving it
// ends here with the disposed error.
rt::Stream& Archive::PartialInputStream::Base() {
    if (!baseStream_) throw rt::ObjectDisposedException();
    return *baseStream_;
}

void Archive::PartialInputStream::Reposition(int64_t target) {
    // Over a PackFile there is nothing to move, since each read names its own position.
    if (!file_) Base().Position(target);
}

// Positions are absolute in the file. A result may be shorter than asked before the window ends:
// with 46 bytes left in the buffer, a read of 100 returns 46. Callers must loop until they get 0.
int32_t Archive::PartialInputStream::Read(std::span<uint8_t> out) {
    if (!file_) return StreamWindow::Read(out);
    CheckOpen();
    const int64_t left = end_ - readPos_;
    const int64_t n = std::min<int64_t>(int64_t(out.size()), left);
    if (n <= 0) return 0;
    out = out.first(size_t(n));
    // What the buffer holds of the next bytes.
    if (readPos_ >= bufferStart_ && readPos_ < bufferStart_ + int64_t(bufferLength_)) {
        // The buffer is matched by position, so moving back within it needs no new read.
        const size_t at = size_t(readPos_ - bufferStart_);
        const size_t k = std::min(out.size(), bufferLength_ - at);
        std::memcpy(out.data(), buffer_.data() + at, k);
        readPos_ += int64_t(k);
        return int32_t(k);
    }
    constexpr size_t kBuffer = 4096;
    // A read of the rest of the window, or a large one, goes straight to the caller.
    if (n == left || out.size() >= kBuffer) {
        const int32_t got = file_->ReadAt(readPos_, out);
        readPos_ += got;
        return got;
    }
    // Cut to what is left of the window, so bytes of the next entry are not fetched: with 1000
    // bytes left the buffer takes 1000, not 4096.
    buffer_.resize(size_t(std::min<int64_t>(int64_t(kBuffer), left)));
    bufferStart_ = readPos_;
    bufferLength_ = size_t(file_->ReadAt(readPos_, buffer_));
    const size_t k = std::min(out.size(), bufferLength_);
    std::memcpy(out.data(), buffer_.data(), k);
    readPos_ += int64_t(k);
    return int32_t(k);
}

int32_t Archive::PartialInputStream::ReadByte() {
    if (!file_) return StreamWindow::ReadByte();
    uint8_t b = 0;
    // Goes through Read so that single bytes come from the buffer rather than costing one file
    // access each.
    return Read(std::span<uint8_t>(&b, 1)) == 1 ? b : -1;
}

void Archive::PartialInputStream::Close() {
    if (IsClosed()) return;
    Stream::Close();
    if (baseStream_) baseStream_->Close();
    // Gives up this window's share of the file; the descriptor closes with the last holder.
    file_.reset();
    buffer_ = {};
}

rt::Ref<PackFile> PackFile::Open(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // Opening a directory read-only succeeds on Linux, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return {};
    }
    // If the object cannot be made its destructor does not run, so the descriptor is closed by
    // hand.
    try {
        return rt::Ref<PackFile>(new PackFile(fd, path));
    } catch (...) {
        ::close(fd);
        return {};
    }
}

// Until then the bytes stay readable, even if the file's name has been removed.
PackFile::~PackFile() { ::close(fd_); }

namespace {
// Nanoseconds on a clock that does not jump when the system time is set. The coarse clock is cheap
// to read and accurate to about a timer tick, which is enough for a recheck interval.
int64_t CoarseNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

// Tells whether the open file still has a name on disk. A file found unlinked stays so for good,
// and a positive answer is reused without the lock while generation_ is unchanged and the check is
// younger than kRecheckNs.
bool PackFile::Linked() noexcept {
    if (unlinked_.load(std::memory_order_acquire)) return false;
    // Read before fstat. If the generation moves during the check, the older value is stored and
    // the next call looks again.
    const uint64_t generation = generation_.load(std::memory_order_acquire);
    const int64_t now = CoarseNow();
    if (checkedGeneration_.load(std::memory_order_acquire) == generation &&
        now - checkedAt_.load(std::memory_order_acquire) < kRecheckNs)
        return true;
    struct stat st {};
    // A link count of 0 means that the name was deleted or now belongs to another file. A failing
    // fstat is treated the same way.
    if (::fstat(fd_, &st) != 0 || st.st_nlink == 0) {
        unlinked_.store(true, std::memory_order_release);
        return false;
    }
    const int64_t time = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    std::lock_guard<std::mutex> hold(lock_);
    // Time first, generation second, the reverse of the order in which they are loaded above:
    // whoever sees the new generation also sees a time at least this recent.
    checkedAt_.store(now, std::memory_order_release);
    checkedGeneration_.store(generation, std::memory_order_release);
    if (st.st_size != stampSize_ || time != stampTime_) {
        // The file was changed in place, so the cached block may hold old bytes. ReadAt takes the
        // same lock and cannot use the block before it is dropped.
        blockLength_ = 0;
        stampSize_ = st.st_size;
        stampTime_ = time;
    }
    return true;
}

// Serves small reads from one shared block of 64 KiB and passes large ones straight on without the
// lock. A read of 100 bytes at 1000 fills the block with 1000 up to 66536, and one at 5000 is then
// a plain copy. A read that crosses the block's end refills it from its own position.
int32_t PackFile::ReadAt(int64_t position, std::span<uint8_t> out) {
    constexpr size_t kSmall = 4096;
    constexpr size_t kBlock = 64 * 1024;
    // A negative position also goes this way, so that the system call refuses it and an
    // IOException results.
    if (out.size() >= kSmall || position < 0) return ReadDirect(position, out);
    std::lock_guard<std::mutex> hold(lock_);
    // The block is kept only while Linked has seen the file unchanged.
    if (stampSize_ >= 0 &&
        (position < blockStart_ || position + int64_t(out.size()) > blockStart_ + int64_t(blockLength_))) {
        block_.resize(kBlock);
        // Emptied before the read: if ReadDirect throws, no old bytes are left to be taken for
        // those at the new start.
        blockLength_ = 0;
        blockStart_ = position;
        blockLength_ = size_t(ReadDirect(position, block_));
    }
    // Taken when there is no stamp from Linked yet, or when the position lies at or beyond the end
    // of the file, where the direct read returns 0.
    if (stampSize_ < 0 || position < blockStart_ || position >= blockStart_ + int64_t(blockLength_))
        return ReadDirect(position, out);
    const size_t at = size_t(position - blockStart_);
    const size_t n = std::min(out.size(), blockLength_ - at);
    std::memcpy(out.data(), block_.data() + at, n);
    return int32_t(n);
}

int32_t PackFile::ReadDirect(int64_t position, std::span<uint8_t> out) const {
    // The count is returned as an int32_t, so a larger request is shortened and the caller asks
    // again for the rest.
    if (out.size() > size_t(std::numeric_limits<int32_t>::max())) out = out.first(size_t(std::numeric_limits<int32_t>::max()));
    for (;;) {
        // pread leaves the descriptor's offset alone, which lets several threads read together. An
        // interrupted call is repeated, and 0 means the end of the file.
        const ssize_t r = ::pread(fd_, out.data(), out.size(), position);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw rt::IOException("Reading '" + path_ + "' failed: " + std::strerror(errno));
        return int32_t(r);
    }
}

// Opens the file only when bytes are needed and continues at the position reached so far, so after
// TryClose reading can go on as if the file had stayed open.
rt::Stream& Archive::DStream::Base() {
    if (!baseStream) {
        baseStream = rt::MakeRef<rt::FileStream>(file_, rt::FileMode::Open, rt::FileAccess::Read);
        baseStream->Position(readPos_);
    }
    return *baseStream;
}

void Archive::DStream::TryClose() {
    if (baseStream) baseStream->Close();
    baseStream = {};
}

// Failures to open are logged and come back as a null reference, so callers have to test the
// result.
rt::Ref<rt::Stream> detail::Res::GetStream() const {
    try {
        // A pack deleted or replaced since the set was made is opened by name,
        // as every entry was before, so it fails or reads the new file alike.
        if (file && file->Linked()) return rt::MakeRef<Archive::PartialInputStream>(file, offset, size);
        return rt::MakeRef<Archive::PartialInputStream>(pag, offset, size);
    } catch (const std::exception& e) {
        Log::Error("file:{0} offset:{1} size:{2} error!", pag, offset, size);
        Log::Exception(e);
        return {};
    }
}

// ---------------------------------------------------------------------------
// Reading

std::string ReadFirstLine(rt::Stream& stream) {
    // Returns the text before the first CR or LF, without a leading byte order mark, or everything
    // when there is no line end. The stream is read in chunks and is usually left beyond the line.
    std::string line;
    uint8_t chunk[256];
    bool first = true;
    for (;;) {
        const int32_t n = stream.Read(chunk);
        if (n <= 0) break;
        std::string_view part(reinterpret_cast<const char*>(chunk), size_t(n));
        if (first) {
            first = false;
            if (part.substr(0, 3) == "\xEF\xBB\xBF") part.remove_prefix(3);
        }
        const size_t end = part.find_first_of("\r\n");
        line.append(part.substr(0, end));
        // The length is tested after a chunk of at most 256 bytes is added, so an overlong line
        // stops at 4352 bytes at the latest.
        if (end != std::string_view::npos || line.size() > 4096) break;
    }
    // Decoded as a whole, because a chunk may end in the middle of a multi-byte character.
    return rt::DecodeUtf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

Archive::Archive(const std::string& file, int32_t offset) : data_file_(file) {
    baseStream_ = rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::Read, 512);
    // ReadInfo takes the stream's current position as the archive's start, so this is what lets an
    // archive begin inside a larger file.
    baseStream_->Position(offset);
}

Archive::Archive(std::shared_ptr<FileList> filelist, OnGetFileItem onGetFileItem)
    : filelist_(std::move(filelist)), onGetFileItem_(std::move(onGetFileItem)) {
    // This form opens no archive file and only fetches the version. Without a list, a version
    // entry or a callback there is simply no version, and errors are logged rather than thrown.
    if (!filelist_) return;
    const FileList::Info* info = filelist_->Get(version_file);
    if (!info || !onGetFileItem_) return;
    try {
        auto res = onGetFileItem_(version_file);
        if (!res) return;
        // The place comes from the callback, but the size comes from the file list.
        Archive::PartialInputStream window(res->pag, res->offset, info->size);
        const std::string line = ReadFirstLine(window);
        window.Close();
        current_version_ = Version(line);
    } catch (const std::exception& e) {
        Log::Error("file:{0} {1} init error!", version_file, 0);
        Log::Exception(e);
    }
}

Archive::~Archive() {
    if (baseStream_) baseStream_->Close();
}

// The order and encodings must match WriteFileItems: name, fixed 4-byte offset, varint size.
Archive::FileItem Archive::FileItem::Create(rt::BinaryReader& reader) {
    FileItem item;
    item.name = reader.ReadString();
    item.offset = reader.ReadInt32();
    item.size = reader.Read7BitEncodedInt();
    return item;
}

rt::Ref<Archive::PartialInputStream> Archive::FileItem::GetStream(const Archive& archive) const {
    // Stored offsets count from the end of the table, so data_offset() is added. Each stream opens
    // the file itself and does not disturb baseStream_.
    return rt::MakeRef<PartialInputStream>(archive.data_file(), int64_t(archive.data_offset()) + offset, size);
}

rt::Ref<Archive::DStream> Archive::FileItem::GetDStream(const Archive& archive) const {
    return rt::MakeRef<DStream>(archive.data_file(), int64_t(archive.data_offset()) + offset, size);
}

// The header is H, the length of the whole table with its first 8 bytes, and N, the number of
// entries. One entry "a" of 5 bytes takes 2 + 4 + 1 bytes, so H is 15 and N is 1; the check (15 -
// 8) / 6 allows 1 entry and refuses 2. Data then starts at A + 15.
void Archive::ReadInfo(const std::function<void(FileItem&&)>& once, const std::function<void(int32_t)>& onheadend) {
    if (!baseStream_) throw rt::ObjectDisposedException();
    const int64_t A = baseStream_->Position();
    const int64_t fileLength = baseStream_->Length();
    if (A < 0 || fileLength - A < 8) throw rt::InvalidDataException("The archive is shorter than its header.");

    // Kept to 8 bytes until H is known and checked.
    auto window = rt::MakeRef<StreamOffset>(baseStream_, 0, 8);
    auto tea = rt::MakeRef<Encrypt::TeaStream>(window);
    rt::BinaryReader head(*tea);
    const int32_t H = head.ReadInt32();
    const int32_t N = head.ReadInt32();
    // Everything the header claims is checked against the file before use.
    if (H < 8 || int64_t(H) > fileLength - A) throw rt::InvalidDataException("The archive's header length is out of range.");
    // An entry takes at least 6 bytes: a 1-byte name count, the offset, a 1-byte size.
    if (N < 0 || int64_t(N) > (int64_t(H) - 8) / 6) throw rt::InvalidDataException("The archive's entry count does not fit its header.");
    data_position_ = int32_t(A + H);
    const int64_t dataLength = fileLength - (A + H);

    // The same decipherer goes on over the rest of the table, so its blocks
    // keep counting from A.
    window->Reset(0, int64_t(H) - 8);
    std::vector<uint8_t> table(size_t(H) - 8);
    size_t got = 0;
    // A read may give fewer bytes than asked, so it is repeated until the table is full.
    while (got < table.size()) {
        const int32_t n = tea->Read(std::span<uint8_t>(table).subspan(got));
        if (n <= 0) break;
        got += size_t(n);
    }
    tea->Close();
    if (got != table.size()) throw rt::InvalidDataException("The archive's table ends early.");

    // Must come before the first entry is handed out, as InitDefault creates its list here.
    if (onheadend) onheadend(N);
    rt::MemoryStream entries(std::span<const uint8_t>(table.data(), table.size()));
    rt::BinaryReader reader(entries);
    for (int32_t i = 0; i < N; ++i) {
        FileItem item = FileItem::Create(reader);
        // Added in 64 bits so that two large values cannot wrap round. With 100 data bytes, offset
        // 90 and size 10 pass, while size 11 is refused.
        if (item.offset < 0 || item.size < 0 || int64_t(item.offset) + item.size > dataLength)
            throw rt::InvalidDataException("Entry '" + item.name + "' lies outside the archive.");
        once(std::move(item));
    }
}

// Errors are logged, not thrown. Entries accepted before a bad one stay in the list, while a bad
// header leaves no list at all.
void Archive::InitDefault() {
    fileItems_.reset();
    try {
        std::optional<size_t> versionIndex;
        ReadInfo(
            [&](FileItem&& item) {
                // Taken before the push, so size() is the index this entry is about to get. The
                // first of several version entries counts, as it would in Find.
                if (!versionIndex && item.name == version_file) versionIndex = fileItems_->size();
                fileItems_->push_back(std::move(item));
            },
            [&](int32_t count) {
                fileItems_.emplace();
                fileItems_->reserve(size_t(count));
            });
        if (versionIndex) {
            auto stream = (*fileItems_)[*versionIndex].GetStream(*this);
            const std::string line = ReadFirstLine(*stream);
            stream->Close();
            current_version_ = Version(line);
        } else {
            current_version_.reset();
        }
    } catch (const std::exception& e) {
        Log::Error("file:{0} {1} init error!", data_file_, data_position_);
        Log::Exception(e);
    }
}

// Compares names exactly, one after another, and returns the first match. The pointer is good
// until InitDefault or Close drops the list. Generate stores names with "/", so a name with "\"
// will not match there.
const Archive::FileItem* Archive::Find(std::string_view name) const {
    if (!fileItems_) return nullptr;
    for (const FileItem& item : *fileItems_)
        if (item.name == name) return &item;
    return nullptr;
}

// Afterwards Find returns null and ReadInfo throws the disposed error; streams already handed out
// have their own file and go on working.
void Archive::Close() {
    if (baseStream_) baseStream_->Close();
    baseStream_ = {};
    fileItems_.reset();
}

// ---------------------------------------------------------------------------
// Writing

int32_t Archive::WriteFileItems(rt::BinaryWriter& writer, const std::vector<FileItem>& fileItems) {
    // Writes the table in plain form and returns its length, the 8 header bytes included. Generate
    // enciphers it afterwards.
    rt::Stream& s = writer.BaseStream();
    const int64_t P = s.Position();
    // Holds the place of the length, which is known only after the entries are written and is then
    // put in at P.
    writer.Write(int32_t(0));
    writer.Write(int32_t(fileItems.size()));
    for (const FileItem& item : fileItems) {
        writer.Write(std::string_view(item.name));
        writer.Write(item.offset);
        writer.Write7BitEncodedInt(item.size);
    }
    const int64_t E = s.Position();
    if (E - P > std::numeric_limits<int32_t>::max()) throw rt::ArgumentException("The archive's table is too large.");
    s.Position(P);
    writer.Write(int32_t(E - P));
    // Back to the table's end, where the data has to follow.
    s.Position(E);
    return int32_t(E - P);
}

void Archive::WriteCrc32AndData(rt::BinaryWriter& writer, rt::Stream& stream, const FileItem&, std::span<uint8_t> bytes) {
    // Copies from the stream's current position to its end and then closes it, so a stream can be
    // used for one archive only. The table already holds its Length, so it must stand at its start
    // and deliver exactly that many bytes.
    for (;;) {
        const int32_t n = stream.Read(bytes);
        if (n <= 0) break;
        writer.Write(std::span<const uint8_t>(bytes.data(), size_t(n)));
    }
    writer.Flush();
    stream.Close();
}

void Archive::Generate(const std::string& file, const std::vector<Item>& items, std::span<uint8_t> bytes) {
    if (bytes.size() < 8) throw rt::ArgumentException("Generate needs a work buffer of at least 8 bytes");
    std::error_code ec;
    if (fs::exists(file, ec)) {
        // The old file is removed rather than overwritten, so those who still have it open keep
        // reading the old bytes. FilesChanged is called for the sake of open PackFiles, whose
        // Linked may hold a recent answer.
        fs::remove(file);
        PackFile::FilesChanged();
    } else if (fs::path parent = fs::path(file).parent_path(); !parent.empty()) {
        fs::create_directories(parent);
    }

    std::vector<FileItem> table;
    table.reserve(items.size());
    int64_t offset = 0;
    for (const Item& item : items) {
        FileItem fi;
        fi.name = item.name;
        for (char& c : fi.name)
            if (c == '\\') c = '/';
        const int64_t size = item.stream->Length();
        // The offset is tested before it is narrowed. Sizes 10, 0 and 5 get offsets 0, 10 and 10,
        // and the total of 15 is tested after the loop, since no later entry would catch it.
        if (size < 0 || size > std::numeric_limits<int32_t>::max() || offset > std::numeric_limits<int32_t>::max())
            throw rt::ArgumentException("An archive's data stays below 2 GiB.");
        fi.offset = int32_t(offset);
        fi.size = int32_t(size);
        offset += size;
        table.push_back(std::move(fi));
    }
    if (offset > std::numeric_limits<int32_t>::max()) throw rt::ArgumentException("An archive's data stays below 2 GiB.");

    auto stream = rt::MakeRef<rt::FileStream>(file, rt::FileMode::CreateNew, rt::FileAccess::ReadWrite);
    rt::BinaryWriter writer(*stream);
    const int32_t H = WriteFileItems(writer, table);
    for (size_t i = 0; i < items.size(); ++i) WriteCrc32AndData(writer, *items[i].stream, table[i], bytes);
    // Comes last because the length at the start is patched in plain form. Only the first H bytes
    // are enciphered; the entries' data stays as it was written.
    Encrypt::Tea::EncryptStream(*stream, 0, H, bytes);
    stream->Close();
}

void Archive::Generate(const std::string& file, const std::vector<std::pair<std::string, rt::Ref<rt::Stream>>>& map,
                       std::span<uint8_t> bytes) {
    // The order of the pairs becomes the order of the entries and of their data.
    std::vector<Item> items;
    items.reserve(map.size());
    for (const auto& [name, stream] : map) items.push_back(Item{name, stream});
    Generate(file, items, bytes);
}

}  // namespace BF
