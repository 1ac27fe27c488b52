/*
 * Reads, writes and checks a manifest that gives the SHA-256, size and path of each file in a
 * folder. Verify checks the signature and passes the signed text to Parse, while OfFolder builds a
 * manifest from files on disk. Check and Matches compare files with the entries: a Reader produces
 * an outcome and the sums, and Verdict turns them into a yes or an error text. Matches spreads the
 * reading over several threads but reports the same failure as a single one would.
 */
#include "resources/update/UpdateManifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

namespace BF {

namespace fs = std::filesystem;

// Judges the text alone and never looks at the disk. "a/b.txt" passes; "/a", "a//b", "a/" and
// "../a" do not.
bool UpdateManifest::IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        const std::string_view part = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        // After a trailing slash this equals the path's length, so the next part is empty and the
        // path is refused.
        at = slash + 1;
    }
}

namespace {

// One reader's buffer and digest context, reused for every file it reads.
class Reader {
public:
    // The digest is looked up once, not again at every file.
    Reader() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()), buffer_(1 << 16) {}
    ~Reader() {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    // The class owns two raw OpenSSL pointers, and a copy would free them twice.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Missing also stands for something that is there but is no regular file, such as a folder.
    enum class Outcome { Ok, Missing, Size, Unreadable };
    struct Sums {
        int64_t size = 0;
        std::string sha256;  // lower-case hex
        uint32_t crc32 = 0;
    };

    // Reads `file` once for its SHA-256 and CRC-32. A regular file whose
    // size is not `expected` (when given) is not read: Size, with its size.
    Outcome Read(const std::string& file, std::optional<int64_t> expected, Sums& out) {
        // Not blocking: a FIFO in the folder must not hold the check (it is
        // refused as no regular file right after).
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        // ENOTDIR means that a parent in the path is itself a file, so the wanted file cannot
        // exist.
        if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
        // The reading is a separate method so that its many returns all lead to the one close
        // below.
        const Outcome o = ReadOpen(fd, expected, out);
        ::close(fd);
        return o;
    }

private:
    Outcome ReadOpen(int fd, std::optional<int64_t> expected, Sums& out) {
        struct stat st {};
        // Asks the open descriptor, not the path, so type and size belong to the very file that is
        // read.
        if (::fstat(fd, &st) != 0) return Outcome::Unreadable;
        if (!S_ISREG(st.st_mode)) return Outcome::Missing;
        // Set before the comparison, because Verdict quotes the real size in its message.
        out.size = int64_t(st.st_size);
        if (expected && *expected != out.size) return Outcome::Size;
        // A failed fetch leaves md_ null, and the built-in EVP_sha256 takes its place. A context
        // that could not be allocated makes each file unreadable.
        if (!ctx_ || EVP_DigestInit_ex(ctx_, md_ ? md_ : EVP_sha256(), nullptr) != 1)
            return Outcome::Unreadable;
        uLong crc = ::crc32(0L, Z_NULL, 0);
        for (;;) {
            const ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
            // A signal interrupted the call before any data came; the file is still good, so read
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Outcome::Unreadable;
            if (n == 0) break;
            if (EVP_DigestUpdate(ctx_, buffer_.data(), size_t(n)) != 1) return Outcome::Unreadable;
            crc = ::crc32(crc, buffer_.data(), uInt(n));
        }
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_, digest, &len) != 1) return Outcome::Unreadable;
        // Only the first len bytes are set. SHA-256 gives 32 of them, hence the 64 hex digits
        // Parse asks for.
        out.sha256 = rt::ModuleSignature::Hex(std::span<const uint8_t>(digest, len));
        out.crc32 = uint32_t(crc);
        return Outcome::Ok;
    }

    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
    std::vector<uint8_t> buffer_;
};

// Below this many files a check reads on the calling thread alone.
constexpr size_t kFilesPerReader = 32;
// Limits only the automatic choice; a positive `readers` setting may go above it.
constexpr int kMaxReaders = 8;

}  // namespace

// Gives none both for a missing file and for one that fails while being read.
std::optional<std::string> UpdateManifest::Sha256OfFile(const std::string& file) {
    Reader reader;
    Reader::Sums sums;
    if (reader.Read(file, std::nullopt, sums) != Reader::Outcome::Ok) return std::nullopt;
    return sums.sha256;
}

// All or nothing: the first bad line ends the parse with its number in `error`, and no partial
// manifest comes back. An empty text gives an empty manifest.
std::optional<UpdateManifest> UpdateManifest::Parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxTextBytes) {
        error = "the manifest is larger than " + std::to_string(kMaxTextBytes) + " bytes";
        return std::nullopt;
    }
    UpdateManifest m;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        // Each line must end in a newline, the last one too, so a text cut off in its final line
        // is noticed.
        if (end == std::string_view::npos) {
            error = "line " + std::to_string(line) + " of the manifest is cut short";
            return std::nullopt;
        }
        const std::string_view l = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Only the first two tabs separate fields; a further tab belongs to the path.
        const size_t t1 = l.find('\t'), t2 = t1 == std::string_view::npos ? t1 : l.find('\t', t1 + 1);
        const auto bad = [&](const char* why) {
            error = "line " + std::to_string(line) + " of the manifest " + why;
            return std::nullopt;
        };
        if (t2 == std::string_view::npos) return bad("has not three fields");
        const std::string_view digest = l.substr(0, t1), size = l.substr(t1 + 1, t2 - t1 - 1),
                               path = l.substr(t2 + 1);
        // Upper-case digits are refused because digests are later compared as plain strings with
        // the lower-case ones Reader makes.
        if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            return bad("has no SHA-256");
        Entry e;
        e.sha256 = std::string(digest);
        // from_chars stops at the first character it cannot use, so the end pointer is compared to
        // refuse "12x". It does accept a minus sign, hence the test for a negative size.
        const auto [p, ec] = std::from_chars(size.data(), size.data() + size.size(), e.size);
        if (ec != std::errc() || p != size.data() + size.size() || e.size < 0) return bad("has no size");
        if (!IsSafePath(path)) return bad("names a path outside its folder");
        if (m.entries.size() >= kMaxEntries) return bad("passes the entry limit");
        // emplace keeps the first entry and reports the duplicate, so a second line cannot replace
        // an earlier one.
        if (!m.entries.emplace(std::string(path), std::move(e)).second) return bad("names a file twice");
    }
    return m;
}

// Writes the form Parse reads, including the newline after the last line. Paths are written as
// they are, without a check.
std::string UpdateManifest::ToText() const {
    std::string out;
    for (const auto& [path, e] : entries)
        out += e.sha256 + "\t" + std::to_string(e.size) + "\t" + path + "\n";
    return out;
}

std::optional<UpdateManifest> UpdateManifest::Verify(std::span<const uint8_t> signedBytes,
                                                     const rt::ModuleSignature::PublicKey& key,
                                                     std::string& error) {
    std::span<const uint8_t> text;
    if (!rt::ModuleSignature::Verify(signedBytes, key, text, error)) {
        error = "the manifest's signature does not hold: " + error;
        return std::nullopt;
    }
    // Reached only when the signature holds, and it parses just the bytes Verify handed out. The
    // entries copy their strings, so the result does not depend on signedBytes staying alive.
    return Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), error);
}

// Stops at the first file it cannot read. Files whose relative path IsSafePath refuses are left
// out without an error, since Parse would reject a manifest that names them.
std::optional<UpdateManifest> UpdateManifest::OfFolder(const std::string& folder, std::string& error) {
    UpdateManifest m;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = fs::relative(it->path(), folder, ec).generic_string();
        if (ec || !IsSafePath(path)) continue;
        const auto digest = Sha256OfFile(it->path().string());
        if (!digest) {
            error = "cannot read " + it->path().string();
            return std::nullopt;
        }
        m.entries[path] = {*digest, int64_t(it->file_size(ec))};
    }
    // A listing error ends the loop like a normal finish, so it has to be told apart here;
    // otherwise a half-listed folder would pass as complete.
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return std::nullopt;
    }
    return m;
}

namespace {

// The verdict on one listed file; false with the reason.
bool Verdict(std::string_view path, const UpdateManifest::Entry& e, Reader::Outcome o,
             const Reader::Sums& sums, std::string& error) {
    switch (o) {
        case Reader::Outcome::Missing:
            error = std::string(path) + " is missing";
            return false;
        case Reader::Outcome::Size:
            error = std::string(path) + " has " + std::to_string(sums.size) + " bytes, the manifest " +
                    std::to_string(e.size);
            return false;
        case Reader::Outcome::Unreadable:
            error = std::string(path) + " cannot be read";
            return false;
        case Reader::Outcome::Ok:
            break;
    }
    // Only an Ok outcome gets this far, so the digest was computed over the whole file.
    if (sums.sha256 != e.sha256) {
        error = std::string(path) + " differs from the manifest's SHA-256";
        return false;
    }
    return true;
}

}  // namespace

// `path` is the name in the manifest and `file` the place on disk; the two need not be alike, so a
// file can be checked before it is moved into place.
bool UpdateManifest::Check(std::string_view path, const std::string& file, std::string& error) const {
    const auto it = entries.find(std::string(path));
    if (it == entries.end()) {
        error = std::string(path) + " is not in the manifest";
        return false;
    }
    Reader reader;
    Reader::Sums sums;
    const Reader::Outcome o = reader.Read(file, it->second.size, sums);
    return Verdict(path, it->second, o, sums, error);
}

// Checks the listed files only: extra files in the folder are not noticed, and an empty manifest
// matches any folder.
bool UpdateManifest::Matches(const std::string& folder, std::string& error,
                             std::map<std::string, uint32_t>* crc32s) const {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    struct Item {
        const std::string* path;
        const Entry* entry;
        Reader::Outcome outcome = Reader::Outcome::Unreadable;
        Reader::Sums sums;
    };
    // Filled completely before a thread starts and never resized after, so each reader can write
    // to its own item without a lock.
    std::vector<Item> items;
    items.reserve(entries.size());
    for (const auto& [path, e] : entries) items.push_back({&path, &e, Reader::Outcome::Unreadable, {}});
    const size_t n = items.size();

    // Readers take the next file in path order until every file is read or
    // one before it failed: the files up to the first failure are always
    // read, so the error is the one a single reader would give.
    std::atomic<size_t> next{0}, firstBad{n};
    // A reader that runs out of memory stops: the file it held stays unread,
    // which fails the check ("cannot be read"); the other readers go on.
    const auto work = [&]() noexcept {
        try {
            Reader reader;
            for (;;) {
                // Hands each index to exactly one reader. Relaxed order is enough, as the results
                // are looked at only after the joins.
                const size_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= n || i > firstBad.load(std::memory_order_relaxed)) return;
                Item& item = items[i];
                item.outcome = reader.Read(base + *item.path, item.entry->size, item.sums);
                if (item.outcome == Reader::Outcome::Ok && item.sums.sha256 == item.entry->sha256) continue;
                // Lowers firstBad to the smallest failed index. A failed exchange reloads `bad`,
                // and the loop ends once i is no longer smaller: failures at 7 and 4 leave 4,
                // whichever comes first.
                for (size_t bad = firstBad.load(); i < bad && !firstBad.compare_exchange_weak(bad, i);) {
                }
            }
        } catch (...) {
        }
    };
    // hardware_concurrency may return 0 when the number is unknown.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int asked = readers.load(std::memory_order_relaxed);
    // With `readers` at 0 and 16 cores, 100 files give min(8, 3) = 3 readers, and 20 files give 1.
    const int count = std::min(
        {asked > 0 ? asked : std::min(cores, kMaxReaders), int(std::max<size_t>(1, n / kFilesPerReader))});
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread is itself one of the readers.
    for (int k = 1; k < count; ++k) {
        try {
            if (helpers.empty()) helpers.reserve(size_t(count));
            helpers.emplace_back(work);
        } catch (...) {
            break;  // fewer threads (none could start, or no memory): the calling thread reads the rest
        }
    }
    work();
    // The helpers use this function's locals by reference, so they must end before it returns. The
    // join also makes their results visible here.
    for (std::thread& t : helpers) t.join();

    // Items behind the first failure may never have been read, but the loop returns before it
    // reaches them.
    for (const Item& item : items)
        if (!Verdict(*item.path, *item.entry, item.outcome, item.sums, error)) return false;
    // Filled only after every file has passed, so a failed check leaves the caller's map as it
    // was.
    if (crc32s)
        for (const Item& item : items) (*crc32s)[*item.path] = item.sums.crc32;
    return true;
}

}  // namespace BF
