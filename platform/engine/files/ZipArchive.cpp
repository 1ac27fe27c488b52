#include "engine/files/ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

#include <cstring>
#include <filesystem>

#include "engine/log/Report.h"

namespace engine {
namespace {

// ---- minizip over a byte range in memory --------------------------------------

struct MemFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* src = static_cast<const MemFile*>(opaque);
    return new MemFile{src->data, src->size, 0};
}
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* f = static_cast<MemFile*>(stream);
    uint64_t left = f->pos < f->size ? f->size - f->pos : 0;
    uLong n = static_cast<uLong>(std::min<uint64_t>(left, size));
    if (n) std::memcpy(buf, f->data + f->pos, n);
    f->pos += n;
    return n;
}
uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemFile*>(stream)->pos; }
long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* f = static_cast<MemFile*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
        case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
        default: return -1;
    }
    if (offset > f->size || base > f->size - offset) return -1;
    f->pos = base + offset;
    return 0;
}
int ZCALLBACK MemClose(voidpf, voidpf stream) {
    delete static_cast<MemFile*>(stream);
    return 0;
}
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

// ---- ZipArchive ------------------------------------------------------------------

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(std::string path) {
    std::unique_ptr<ZipArchive> a(new ZipArchive());
    a->path_ = path;
    a->label_ = std::move(path);
    std::error_code ec;
    a->size_ = std::filesystem::file_size(a->path_, ec);
    if (ec) {
        ReportError("zip: cannot open '{0}'", a->label_);
        return a;
    }
    a->Load();
    return a;
}

std::unique_ptr<ZipArchive> ZipArchive::OpenMemory(std::span<const uint8_t> bytes, std::string label) {
    std::unique_ptr<ZipArchive> a(new ZipArchive());
    a->memory_.assign(bytes.begin(), bytes.end());
    a->inMemory_ = true;
    a->size_ = a->memory_.size();
    a->label_ = std::move(label);
    a->Load();
    return a;
}

ZipArchive::~ZipArchive() = default;

void* ZipArchive::OpenHandle() const {
    if (!inMemory_) return unzOpen64(path_.c_str());
    MemFile src{memory_.data(), memory_.size()};
    zlib_filefunc64_def io{MemOpen, MemRead, MemWrite, MemTell, MemSeek, MemClose, MemError,
                           const_cast<MemFile*>(&src)};
    // The opaque source is only read while opening; the handle keeps its own position.
    return unzOpen2_64("", &io);
}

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
    if (good && global.number_entry > 0) {
        int rc = unzGoToFirstFile(z);
        while (rc == UNZ_OK) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
                why = "an unreadable directory record";
                good = false;
                break;
            }
            std::string name(info.size_filename, '\0');
            if (unzGetCurrentFileInfo64(z, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                        0) != UNZ_OK) {
                why = "an unreadable entry name";
                good = false;
                break;
            }
            ZipEntry e;
            e.name = std::move(name);
            e.method = static_cast<uint16_t>(info.compression_method);
            e.compressedSize = info.compressed_size;
            e.uncompressedSize = info.uncompressed_size;
            e.crc32 = static_cast<uint32_t>(info.crc);
            if (e.method != 0 && e.method != Z_DEFLATED) {
                why = "entry '" + e.name + "' uses an unknown compression method";
                good = false;
                break;
            }
            if (e.stored()) {
                if (unzOpenCurrentFile(z) != UNZ_OK) {
                    why = "entry '" + e.name + "' has a damaged local header";
                    good = false;
                    break;
                }
                e.dataOffset = unzGetCurrentFileZStreamPos64(z);
                unzCloseCurrentFile(z);
                if (e.compressedSize != e.uncompressedSize || e.dataOffset > size_ ||
                    e.compressedSize > size_ - e.dataOffset) {
                    why = "stored entry '" + e.name + "' lies outside the archive";
                    good = false;
                    break;
                }
            }
            list.push_back(std::move(e));
            rc = unzGoToNextFile(z);
        }
        if (good && rc != UNZ_END_OF_LIST_OF_FILE) {
            why = "a damaged central directory";
            good = false;
        }
    } else if (!good) {
        why = "no readable central directory";
    }
    unzClose(z);
    if (!good) {
        ReportError("zip: '{0}' is damaged ({1}); none of its entries are used", label_, why);
        return;
    }
    entries_ = std::move(list);
    ok_ = true;
}

const ZipEntry* ZipArchive::Find(std::string_view name) const {
    for (const ZipEntry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

std::optional<ZipWindow> ZipArchive::Window(const ZipEntry& entry) const {
    if (!entry.stored() || entry.dataOffset == 0) return std::nullopt;
    ZipWindow w;
    w.offset = entry.dataOffset;
    w.length = entry.compressedSize;
    if (inMemory_) w.memory = memory_.data();
    else w.path = path_;
    return w;
}

bool ZipArchive::ReadWindow(const ZipWindow& w, std::vector<uint8_t>& out) {
    out.resize(w.length);
    if (w.memory) {
        if (w.length) std::memcpy(out.data(), w.memory + w.offset, w.length);
        return true;
    }
    int fd = ::open(w.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportError("zip: cannot open '{0}'", w.path);
        return false;
    }
    uint64_t done = 0;
    while (done < w.length) {
        ssize_t n = ::pread(fd, out.data() + done, w.length - done, static_cast<off_t>(w.offset + done));
        if (n <= 0) break;
        done += static_cast<uint64_t>(n);
    }
    ::close(fd);
    if (done != w.length) {
        ReportError("zip: '{0}' ended inside an entry", w.path);
        out.clear();
        return false;
    }
    return true;
}

std::unique_ptr<ZipInflateStream> ZipArchive::OpenStream(const ZipEntry& entry) const {
    unzFile z = static_cast<unzFile>(OpenHandle());
    if (!z) return nullptr;
    if (unzLocateFile(z, entry.name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK) {
        ReportError("zip: cannot open entry '{0}' of '{1}'", entry.name, label_);
        unzClose(z);
        return nullptr;
    }
    return std::unique_ptr<ZipInflateStream>(new ZipInflateStream(z, entry.name));
}

bool ZipArchive::ReadAll(const ZipEntry& entry, std::vector<uint8_t>& out) const {
    out.clear();
    auto s = OpenStream(entry);
    if (!s) return false;
    // The declared size is only a hint: the stream decides where the data ends.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(entry.uncompressedSize, 64u << 20)));
    uint8_t buf[64 * 1024];
    for (;;) {
        int64_t n = s->Read(buf, sizeof buf);
        if (n < 0) {
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return true;
}

// ---- ZipInflateStream -------------------------------------------------------------

ZipInflateStream::~ZipInflateStream() {
    if (handle_) {
        unzCloseCurrentFile(static_cast<unzFile>(handle_));
        unzClose(static_cast<unzFile>(handle_));
    }
}

int64_t ZipInflateStream::Read(uint8_t* buffer, size_t n) {
    if (failed_) return -1;
    if (eof_ || n == 0) return 0;
    unzFile z = static_cast<unzFile>(handle_);
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
    int got = unzReadCurrentFile(z, buffer, chunk);
    if (got < 0) {
        failed_ = true;
        ReportError("zip: entry '{0}' has damaged data", name_);
        return -1;
    }
    if (got == 0) {
        eof_ = true;
        if (unzCloseCurrentFile(z) == UNZ_CRCERROR) {
            failed_ = true;
            ReportError("zip: entry '{0}' fails its CRC-32 check", name_);
            return -1;
        }
        return 0;
    }
    return got;
}

}  // namespace engine
