/*
 * Lists and reads zip archives held in a file or in memory, with minizip parsing the records
 * through the Source callbacks. Load checks the whole directory once and fills the entry list, or
 * leaves it empty if anything is damaged. Stored entries can then be read in place through a
 * window; deflated ones go through a ZipInflateStream, which fetches raw bytes from its own
 * minizip handle and inflates them with zlib. Sizes are checked before memory is reserved, and
 * both ways of reading an entry compare its CRC-32.
 */
#include "engine/files/ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <new>

#include "engine/log/Report.h"

namespace engine {
namespace {

// ---- minizip over the archive's bytes ------------------------------------------
// One reader for both places the bytes lie: in memory, or in a file read
// through a buffer with positioned reads. Positions may pass the end, as with
// any file; reads there give nothing, without asking the system each time
// (the library reads damaged records a byte at a time).

struct SourceInfo {
    const uint8_t* data = nullptr;  // the archive in memory, or
    const char* path = nullptr;     // the archive file
    uint64_t size = 0;              // of the memory
};

// One open handle's view of the archive, created by SourceOpen and deleted by SourceClose. It
// borrows the memory but owns the descriptor.
struct Source {
    bool inMemory = false;
    const uint8_t* data = nullptr;
    int fd = -1;
    uint64_t size = 0;
    uint64_t pos = 0;
    // Set when bytes that should exist could not be read, and not reset afterwards. Reading past
    // the end does not set it.
    bool failed = false;
    std::vector<uint8_t> buffer;  // file bytes from bufferStart
    uint64_t bufferStart = 0;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr size_t kFileBuffer = 8 * 1024;

voidpf ZCALLBACK SourceOpen(voidpf opaque, const void*, int mode) {
    // Refuses any mode but plain reading, which is why SourceWrite can be a stub.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    const auto* info = static_cast<const SourceInfo*>(opaque);
    auto* src = new (std::nothrow) Source();
    if (!src) return nullptr;
    if (!info->path) {
        src->inMemory = true;
        src->data = info->data;
        src->size = info->size;
        return src;
    }
    src->fd = ::open(info->path, O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (src->fd < 0 || ::fstat(src->fd, &st) != 0) {
        // The destructor closes the descriptor if it was opened, so both failures share this path.
        delete src;
        return nullptr;
    }
    src->size = static_cast<uint64_t>(st.st_size);
    return src;
}
// Returns fewer bytes than asked at the end of the data: at position 100 of 120, a request for 50
// gives 20. The position moves by what was really copied.
uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* to, uLong want) {
    auto* f = static_cast<Source*>(stream);
    uint64_t left = f->pos < f->size ? f->size - f->pos : 0;
    uint64_t n = std::min<uint64_t>(left, want);
    auto* out = static_cast<uint8_t*>(to);
    if (f->inMemory) {
        if (n) std::memcpy(out, f->data + f->pos, n);
        f->pos += n;
        return static_cast<uLong>(n);
    }
    uint64_t done = 0;
    while (done < n) {
        uint64_t at = f->pos + done;
        // Serves what the buffer holds and lets the loop fetch the rest. With bytes 1000 to 9191
        // buffered, a read of 20000 at 9000 takes 192 from here and asks for the other 19808
        // directly.
        if (at >= f->bufferStart && at < f->bufferStart + f->buffer.size()) {
            uint64_t k = std::min<uint64_t>(n - done, f->bufferStart + f->buffer.size() - at);
            std::memcpy(out + done, f->buffer.data() + (at - f->bufferStart), k);
            done += k;
            continue;
        }
        ssize_t got;
        if (n - done >= kFileBuffer) {  // large reads go straight to the caller
            got = ::pread(f->fd, out + done, n - done, static_cast<off_t>(at));
            if (got > 0) done += static_cast<uint64_t>(got);
        } else {
            try {
                // Grown to full size before the read and cut to what arrived after it, so the
                // buffer's size is the count of valid bytes. A failed read leaves it empty and no
                // stale bytes can match.
                f->buffer.resize(kFileBuffer);
            } catch (const std::bad_alloc&) {
                f->buffer.clear();
                f->failed = true;
                break;
            }
            got = ::pread(f->fd, f->buffer.data(), kFileBuffer, static_cast<off_t>(at));
            f->bufferStart = at;
            f->buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        if (got <= 0) {  // the file shrank, or cannot be read
            f->failed = true;
            break;
        }
    }
    f->pos += done;
    return static_cast<uLong>(done);
}
uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf stream) { return static_cast<Source*>(stream)->pos; }
// Moving past the end is allowed, and SourceRead then finds nothing left. The offset is unsigned,
// so a seek only goes forward from its base.
long ZCALLBACK SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* f = static_cast<Source*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
        case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
        default: return -1;
    }
    // Written as a subtraction because base + offset could wrap round to a small, valid looking
    // position.
    if (offset > UINT64_MAX - base) return -1;
    f->pos = base + offset;
    return 0;
}
int ZCALLBACK SourceClose(voidpf, voidpf stream) {
    delete static_cast<Source*>(stream);
    return 0;
}
int ZCALLBACK SourceError(voidpf, voidpf stream) { return static_cast<Source*>(stream)->failed ? 1 : 0; }

// Empties `out` and gives back its memory.
void Drop(std::vector<uint8_t>& out) { std::vector<uint8_t>().swap(out); }

// An entry name as it may appear in a log line: control bytes as \xNN.
std::string Shown(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) out += rt::Format("\\x{0:X2}", static_cast<int>(c));
        else out += static_cast<char>(c);
    }
    return out;
}

// Deflate turns at most 2 bits into 258 bytes, so no honest entry inflates to
// more than 1032 times its compressed size (plus a little for the headers).
bool InflatesTo(uint64_t compressed, uint64_t declared) {
    constexpr uint64_t kRatio = 1032, kSlack = 4096;
    // 100 compressed bytes may declare up to 100 * 1032 + 4096 = 107296. The first test accepts
    // sizes whose product would overflow 64 bits before the multiplication is reached.
    return compressed >= (UINT64_MAX - kSlack) / kRatio || declared <= compressed * kRatio + kSlack;
}

// zlib takes a 32-bit length, so long data goes in pieces of at most 1 GiB, each continuing from
// the last result. With n = 0 the given value comes back unchanged.
uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t n) {
    while (n > 0) {
        uInt chunk = static_cast<uInt>(std::min<uint64_t>(n, 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, data, chunk));
        data += chunk;
        n -= chunk;
    }
    return crc;
}

// A window's bytes into `out`; false with the reason in `why`.
bool ReadWindowBytes(const ZipWindow& w, std::vector<uint8_t>& out, uint64_t limit, std::string& why) {
    out.clear();
    if (w.length > limit) {
        why = rt::Format("is {0} bytes, more than the read limit of {1}", w.length, limit);
        return false;
    }
    try {
        if (w.memory) {
            out.resize(w.length);
            // The window must already lie inside its memory block, since it carries no total size
            // to check here. Load has checked this for stored entries.
            if (w.length) std::memcpy(out.data(), w.memory + w.offset, w.length);
            return true;
        }
        int fd = ::open(w.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why = "cannot be opened";
            return false;
        }
        struct stat st{};
        // Comparing with the remainder avoids overflow in offset + length. In a file of 100 bytes,
        // offset 90 with length 20 fails because 20 is more than 10.
        if (::fstat(fd, &st) != 0 || w.offset > static_cast<uint64_t>(st.st_size) ||
            w.length > static_cast<uint64_t>(st.st_size) - w.offset) {
            ::close(fd);
            why = "ends before the bytes it should hold";
            return false;
        }
        out.resize(w.length);
        uint64_t done = 0;
        // pread may return less than asked, so it repeats from where it stopped. A zero or an
        // error ends the loop, and the count below tells the difference.
        while (done < w.length) {
            ssize_t n = ::pread(fd, out.data() + done, w.length - done, static_cast<off_t>(w.offset + done));
            if (n <= 0) break;
            done += static_cast<uint64_t>(n);
        }
        ::close(fd);
        if (done != w.length) {
            out.clear();
            why = "ends before the bytes it should hold";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        Drop(out);
        why = rt::Format("needs {0} bytes and memory ran out", w.length);
        return false;
    }
}

}  // namespace

// Accepts relative names whose steps are all real names. "Data/a.bytes" and the folder "Data/"
// pass; "a//b", "./a" and "a/../b" do not. Both slash kinds separate steps, so "a\..\b" is refused
// too.
bool IsSafeEntryName(std::string_view name) noexcept {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    // A drive prefix such as "C:x" is refused even without a slash after it.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    if (name.back() == '/') name.remove_suffix(1);  // a folder entry
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("/\\", start);
        std::string_view step = name.substr(start, end == std::string_view::npos ? end : end - start);
        // A second trailing slash lands here as well: "a//" loses one slash above and then ends in
        // an empty step.
        if (step.empty() || step == "." || step == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// ---- ZipArchive ------------------------------------------------------------------

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(std::string path) {
    std::unique_ptr<ZipArchive> a(new ZipArchive());
    a->path_ = path;
    a->label_ = std::move(path);
    std::error_code ec;
    // Load needs this size to check that stored entries lie within the archive, so it is taken
    // first.
    a->size_ = std::filesystem::file_size(a->path_, ec);
    if (ec) {
        ReportError("zip: cannot open '{0}'", a->label_);
        return a;
    }
    a->Load();
    return a;
}

// Copies the bytes, so the caller's buffer may go away afterwards. The label is used in messages
// only.
std::unique_ptr<ZipArchive> ZipArchive::OpenMemory(std::span<const uint8_t> bytes, std::string label) {
    std::unique_ptr<ZipArchive> a(new ZipArchive());
    a->inMemory_ = true;
    a->label_ = std::move(label);
    try {
        a->memory_.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        ReportError("zip: no memory to hold '{0}' ({1} bytes)", a->label_, bytes.size());
        return a;
    }
    a->size_ = a->memory_.size();
    a->Load();
    return a;
}

ZipArchive::~ZipArchive() = default;

// Each call gives an independent handle with its own position, which the caller must close. In
// memory mode the handle points into memory_, so the archive must outlive it and any stream using
// it.
void* ZipArchive::OpenHandle() const {
    SourceInfo info;
    if (inMemory_) {
        info.data = memory_.data();
        info.size = memory_.size();
    } else {
        info.path = path_.c_str();
    }
    zlib_filefunc64_def io{SourceOpen, SourceRead,  SourceWrite, SourceTell,
                           SourceSeek, SourceClose, SourceError, &info};
    // The description is only read while opening; the handle keeps its own source.
    return unzOpen2_64("", &io);
}

// Builds the entries in a local list and publishes them at the very end, so a damaged record
// anywhere leaves the archive without entries instead of with half of them.
void ZipArchive::Load() {
    unzFile z = static_cast<unzFile>(OpenHandle());
    if (!z) {
        ReportError("zip: '{0}' is not a readable zip archive", label_);
        return;
    }
    unz_global_info64 global{};
    bool good = unzGetGlobalInfo64(z, &global) == UNZ_OK;
    std::vector<ZipEntry> list;
    std::string why;
    try {
        // An archive with no entries skips the walk and still counts as good.
        if (good && global.number_entry > 0) {
            int rc = unzGoToFirstFile(z);
            while (rc == UNZ_OK) {
                unz_file_info64 info{};
                // The first call learns the name's length, the second fills a string of just that
                // size.
                if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
                    why = "an unreadable directory record";
                    good = false;
                    break;
                }
                std::string name(info.size_filename, '\0');
                if (unzGetCurrentFileInfo64(z, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                            nullptr, 0) != UNZ_OK) {
                    why = "an unreadable entry name";
                    good = false;
                    break;
                }
                // This position, with the index, lets OpenStream return to exactly this record
                // later, even if another entry has the same name.
                unz64_file_pos pos{};
                unzGetFilePos64(z, &pos);
                ZipEntry e;
                e.name = std::move(name);
                // An unsafe name does not spoil the archive: the entry is listed, but Readable
                // refuses it.
                e.safeName = IsSafeEntryName(e.name);
                e.index = list.size();
                e.directoryPos = pos.pos_in_zip_directory;
                e.method = static_cast<uint16_t>(info.compression_method);
                e.compressedSize = info.compressed_size;
                e.uncompressedSize = info.uncompressed_size;
                e.crc32 = static_cast<uint32_t>(info.crc);
                if (e.method != 0 && e.method != Z_DEFLATED) {
                    why = "entry '" + Shown(e.name) + "' uses an unknown compression method";
                    good = false;
                    break;
                }
                // The directory does not say where the data begins, as the local header before it
                // varies in length. Opening the entry makes minizip read that header, after which
                // the data position is known.
                if (e.stored()) {
                    if (unzOpenCurrentFile(z) != UNZ_OK) {
                        why = "entry '" + Shown(e.name) + "' has a damaged local header";
                        good = false;
                        break;
                    }
                    e.dataOffset = unzGetCurrentFileZStreamPos64(z);
                    unzCloseCurrentFile(z);
                    // A stored entry must have equal sizes and fit in the archive. In an archive
                    // of 1000 bytes, data at 900 may be at most 100 long; subtracting instead of
                    // adding keeps huge values from wrapping.
                    if (e.compressedSize != e.uncompressedSize || e.dataOffset > size_ ||
                        e.compressedSize > size_ - e.dataOffset) {
                        why = "stored entry '" + Shown(e.name) + "' lies outside the archive";
                        good = false;
                        break;
                    }
                }
                list.push_back(std::move(e));
                rc = unzGoToNextFile(z);
            }
            // The walk has to end with the library's end of list code; any other code means that
            // moving to the next record failed.
            if (good && rc != UNZ_END_OF_LIST_OF_FILE) {
                why = "a damaged central directory";
                good = false;
            }
        } else if (!good) {
            why = "no readable central directory";
        }
    } catch (const std::bad_alloc&) {
        unzClose(z);
        ReportError("zip: no memory to list the entries of '{0}'", label_);
        return;
    }
    unzClose(z);
    if (!good) {
        ReportError("zip: '{0}' is damaged ({1}); none of its entries are used", label_, why);
        return;
    }
    // Set together: entries_ stays empty whenever ok_ is false.
    entries_ = std::move(list);
    ok_ = true;
}

// A linear search by exact, case-sensitive name. Among repeated names the first in the directory
// wins, and the result points into entries_.
const ZipEntry* ZipArchive::Find(std::string_view name) const {
    for (const ZipEntry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

bool ZipArchive::Readable(const ZipEntry& entry) const {
    // Entries come from the caller, so one of another archive could arrive here. The index is
    // tested first because the other two comparisons use it as a subscript.
    if (entry.index >= entries_.size() || entries_[entry.index].directoryPos != entry.directoryPos ||
        entries_[entry.index].name != entry.name) {
        ReportError("zip: '{0}' is not an entry of '{1}'", Shown(entry.name), label_);
        return false;
    }
    if (!entry.safeName) {
        ReportError("zip: entry '{0}' of '{1}' has an unsafe name and is not read", Shown(entry.name),
                    label_);
        return false;
    }
    return true;
}

// None means the bytes cannot be used in place, which is normal for deflated entries and not
// reported. Offset 0 cannot be real data, since a local header comes before it.
std::optional<ZipWindow> ZipArchive::Window(const ZipEntry& entry) const {
    if (!entry.stored() || entry.dataOffset == 0) return std::nullopt;
    if (!Readable(entry)) return std::nullopt;
    ZipWindow w;
    w.offset = entry.dataOffset;
    w.length = entry.compressedSize;
    // Borrowed memory: the window is good only while this archive lives. A file window carries its
    // own path.
    if (inMemory_) w.memory = memory_.data();
    else w.path = path_;
    return w;
}

// Checks the size and the file's end but no CRC-32, because a window does not carry one.
bool ZipArchive::ReadWindow(const ZipWindow& w, std::vector<uint8_t>& out, uint64_t limit) {
    std::string why;
    if (ReadWindowBytes(w, out, limit, why)) return true;
    ReportError("zip: window at {0} of '{1}' {2}", w.offset, w.memory ? std::string("memory") : w.path, why);
    return false;
}

struct ZipInflateStream::Inflater {
    z_stream z{};
    // Guards the destructor, so inflateEnd runs only on a z_stream that was set up.
    bool ready = false;        // inflateInit2 succeeded
    bool inputEnded = false;   // every compressed byte has been fetched
    bool streamEnded = false;  // the deflate data reached its end marker
    uint8_t in[16 * 1024];
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

// Returns a stream placed at the start of the entry's data, or null after reporting. Nothing is
// inflated yet, so damage in the data shows up only in Read.
std::unique_ptr<ZipInflateStream> ZipArchive::OpenStream(const ZipEntry& entry) const {
    if (!Readable(entry)) return nullptr;
    if (!entry.stored() && !InflatesTo(entry.compressedSize, entry.uncompressedSize)) {
        ReportError("zip: entry '{0}' of '{1}' declares {2} bytes, more than its {3} compressed bytes hold",
                    Shown(entry.name), label_, entry.uncompressedSize, entry.compressedSize);
        return nullptr;
    }
    unzFile z = static_cast<unzFile>(OpenHandle());
    if (!z) {
        ReportError("zip: cannot reopen '{0}' to read entry '{1}'", label_, Shown(entry.name));
        return nullptr;
    }
    // By the directory record, not by name: names may repeat. The library
    // hands over the raw bytes; inflating and checking them is done here.
    unz64_file_pos pos{entry.directoryPos, entry.index};
    int method = 0, level = 0;
    int rc = unzGoToFilePos64(z, &pos);
    // The final 1 asks for raw mode, so minizip returns the compressed bytes and leaves the CRC-32
    // to Read.
    if (rc == UNZ_OK) rc = unzOpenCurrentFile2(z, &method, &level, 1);
    if (rc != UNZ_OK) {
        if (rc == UNZ_INTERNALERROR)
            ReportError("zip: no memory to open entry '{0}' of '{1}'", Shown(entry.name), label_);
        else
            ReportError("zip: entry '{0}' of '{1}' has a damaged local header", Shown(entry.name), label_);
        unzClose(z);
        return nullptr;
    }
    std::unique_ptr<ZipInflateStream> s;
    try {
        s.reset(new ZipInflateStream(z, entry, label_));
        // Stored entries get no inflater, and Produce takes its absence as the sign to copy bytes
        // straight through.
        if (!entry.stored()) s->inflater_ = std::make_unique<ZipInflateStream::Inflater>();
    } catch (const std::bad_alloc&) {
        // If the stream was not built, nobody owns the handle yet and it is closed here. Otherwise
        // the stream's destructor closes it.
        if (!s) {
            unzCloseCurrentFile(z);
            unzClose(z);
        }
        ReportError("zip: no memory to open entry '{0}' of '{1}'", Shown(entry.name), label_);
        return nullptr;
    }
    if (s->inflater_) {
        // Negative window bits select raw deflate, as zip entries have no zlib header or trailer.
        int init = inflateInit2(&s->inflater_->z, -MAX_WBITS);
        if (init != Z_OK) {
            ReportError("zip: no memory to inflate entry '{0}' of '{1}'", Shown(entry.name), label_);
            return nullptr;
        }
        s->inflater_->ready = true;
    }
    return s;
}

bool ZipArchive::ReadAll(const ZipEntry& entry, std::vector<uint8_t>& out, uint64_t limit) const {
    out.clear();
    if (!Readable(entry)) return false;
    // Sizes come from the archive: check them before reserving anything.
    if (entry.uncompressedSize > limit) {
        ReportError("zip: entry '{0}' of '{1}' declares {2} bytes, more than the read limit of {3}",
                    Shown(entry.name), label_, entry.uncompressedSize, limit);
        return false;
    }
    // The short way for stored entries: one read in place without minizip. The others fall through
    // to the stream.
    if (auto w = Window(entry)) {
        std::string why;
        if (!ReadWindowBytes(*w, out, limit, why)) {
            ReportError("zip: entry '{0}' of '{1}' {2}", Shown(entry.name), label_, why);
            return false;
        }
        if (Crc32(0, out.data(), out.size()) != entry.crc32) {
            // The bytes are dropped so that a caller ignoring the result does not use damaged
            // data.
            Drop(out);
            ReportError("zip: entry '{0}' of '{1}' fails its CRC-32 check", Shown(entry.name), label_);
            return false;
        }
        return true;
    }
    auto s = OpenStream(entry);  // checks the declared size against the compressed one
    if (!s) return false;
    try {
        out.resize(static_cast<size_t>(entry.uncompressedSize));
    } catch (const std::bad_alloc&) {
        Drop(out);
        ReportError("zip: no memory to read entry '{0}' of '{1}' ({2} bytes)", Shown(entry.name), label_,
                    entry.uncompressedSize);
        return false;
    }
    // The stream checks the count and the CRC-32; one byte of room past the
    // declared size lets it see an entry that holds more.
    uint64_t done = 0;
    uint8_t extra = 0;
    for (;;) {
        // For a declared size of 100, the buffer is filled first and then one byte is asked for
        // through extra. That last read returns 0 at a proper end, or fails because the count
        // reached 101. An empty entry starts with extra at once.
        uint8_t* to = done < out.size() ? out.data() + done : &extra;
        size_t room = done < out.size() ? out.size() - done : 1;
        int64_t n = s->Read(to, room);
        if (n < 0) {
            Drop(out);
            return false;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// ---- ZipInflateStream -------------------------------------------------------------

namespace {
// Results of Produce below zero, kept apart so that Read can word its message. Callers of Read see
// -1 for each of them.
constexpr int64_t kDamaged = -1, kNoMemory = -2, kCutShort = -3;
}

ZipInflateStream::ZipInflateStream(void* handle, const ZipEntry& entry, const std::string& archive)
    : handle_(handle),
      name_(Shown(entry.name)),
      archive_(archive),
      declared_(entry.uncompressedSize),
      crc_(entry.crc32) {}

// The inflater goes first, then the entry is closed before the archive handle that contains it.
ZipInflateStream::~ZipInflateStream() {
    inflater_.reset();
    if (handle_) {
        unzCloseCurrentFile(static_cast<unzFile>(handle_));
        unzClose(static_cast<unzFile>(handle_));
    }
}

// Makes the failure permanent: later reads return -1 without reporting again.
int64_t ZipInflateStream::Fail(std::string_view why, uint64_t a, uint64_t b) {
    failed_ = true;
    std::string text = rt::Format(why, a, b);
    ReportError("zip: entry '{0}' of '{1}' {2}", name_, archive_, text);
    return -1;
}

// Gives the next bytes unverified, up to n. Zero means the end of the data, so it must not be
// returned while more may follow. n must not be 0, which Read ensures.
int64_t ZipInflateStream::Produce(uint8_t* buffer, size_t n) {
    unzFile zf = static_cast<unzFile>(handle_);
    // Capped at 1 GiB so that the count fits the int that minizip returns; a larger request is
    // simply answered in part.
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
    if (!inflater_) {
        int got = unzReadCurrentFile(zf, buffer, chunk);
        return got < 0 ? int64_t{kDamaged} : int64_t{got};
    }
    Inflater& f = *inflater_;
    if (f.streamEnded) return 0;
    f.z.next_out = buffer;
    f.z.avail_out = chunk;
    // Goes round until at least one byte comes out, because inflate may take in a whole input
    // block, such as code tables, without producing anything.
    while (f.z.avail_out == chunk) {
        if (f.z.avail_in == 0 && !f.inputEnded) {
            int got = unzReadCurrentFile(zf, f.in, sizeof f.in);
            if (got < 0) return kDamaged;
            if (got == 0) f.inputEnded = true;
            f.z.next_in = f.in;
            f.z.avail_in = static_cast<uInt>(got);
        }
        int rc = inflate(&f.z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            f.streamEnded = true;
            break;
        }
        if (rc == Z_MEM_ERROR) return kNoMemory;
        // No progress is harmless while more input can be fetched. Once input has ended it means
        // the data stopped before its end marker.
        if (rc == Z_BUF_ERROR && f.inputEnded && f.z.avail_in == 0) return kCutShort;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return kDamaged;
    }
    return chunk - f.z.avail_out;
}

// Verifies the entry as it goes, so the size and CRC-32 are settled only when it returns 0. Bytes
// handed out earlier are provisional, and a caller must read to the end to know that they are
// right.
int64_t ZipInflateStream::Read(uint8_t* buffer, size_t n) {
    if (failed_) return -1;
    if (eof_ || n == 0) return 0;
    int64_t got = Produce(buffer, n);
    if (got == kNoMemory) return Fail("ran out of memory while inflating");
    if (got == kCutShort) return Fail("has compressed data that ends too soon");
    if (got < 0) return Fail("has damaged data");
    if (got == 0) {
        eof_ = true;
        // Too few bytes are noticed here, too many below as soon as they appear. The size is
        // compared first, as it gives the clearer message.
        if (count_ != declared_) return Fail("holds {0} bytes but declares {1}", count_, declared_);
        if (running_ != crc_) return Fail("fails its CRC-32 check");
        return 0;
    }
    count_ += static_cast<uint64_t>(got);
    // The 0 fills the unused first place, since the text refers to {1}.
    if (count_ > declared_) return Fail("holds more than the {1} bytes it declares", 0, declared_);
    running_ = Crc32(running_, buffer, static_cast<uint64_t>(got));
    return got;
}

}  // namespace engine
