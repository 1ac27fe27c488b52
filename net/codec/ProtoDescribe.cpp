/*
 * Stores the protocol description on disk behind its own MD5 and hands it back only if the two
 * still agree. Save hashes the given range, writes digest and bytes to a temporary file and
 * renames it over the cache. GetCurrent splits the file at the same boundary and hashes the
 * remainder again. Both turn exceptions into a log entry and false, so a bad cache looks to the
 * caller like an absent one.
 */
#include "net/codec/ProtoDescribe.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/log/Log.h"
#include "core/util/Md5.h"
#include "net/NetLimits.h"
#include "resources/packs/ResourcesPath.h"
#include "runtime/BinaryWriter.h"
#include "runtime/Stream.h"

namespace BF::Network {

namespace fs = std::filesystem;

std::string ProtoDescribe::Path() { return ResourcesPath::LocalBasePath() + FileName; }

bool ProtoDescribe::Has() {
    std::error_code ec;
    return fs::is_regular_file(Path(), ec);
}

// Folds ASCII letters only, independent of the locale: "AB" equals "ab". The characters are not
// checked to be hexadecimal, and two empty texts are equal.
bool ProtoDescribe::SameDigest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ProtoDescribe::GetCurrent(std::vector<uint8_t>& bytes, std::string& digest) {
    bytes.clear();
    digest.clear();
    const std::string path = Path();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    try {
        const auto size = fs::file_size(path);
        // The 64 extra bytes leave room for the 33 bytes of stored digest, one length byte and 32
        // characters. The check comes before the allocation, so an oversized file costs no memory.
        if (size > NetLimits::MaxPeerBytes + 64)
            throw std::runtime_error("proto cache larger than the network limit");
        std::vector<uint8_t> content(static_cast<size_t>(size));
        std::ifstream in(path, std::ios::binary);
        if (!in || !in.read(reinterpret_cast<char*>(content.data()), std::streamsize(content.size())))
            throw std::runtime_error("proto cache cannot be read: " + path);
        rt::MemoryStream stream(std::move(content), false);
        rt::BinaryReader reader(stream);
        std::string stored = reader.ReadString();
        std::vector<uint8_t> rest = stream.ReadToEnd();
        const std::string actual = Md5::MD5Encode(rest, 0, int32_t(rest.size()));
        if (stored.size() != 32 || !SameDigest(stored, actual)) {
            Log::Error("proto cache {0}: digest {1} does not match its bytes ({2}), cache ignored", path, stored,
                       actual);
            return false;
        }
        // The outputs are filled only after the digest matched, so a caller does not see
        // unverified bytes.
        bytes = std::move(rest);
        digest = std::move(stored);
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        bytes.clear();
        digest.clear();
        return false;
    }
}

bool ProtoDescribe::Save(std::span<const uint8_t> bytes, int start, int length) {
    const std::string path = Path();
    const std::string temp = path + ".tmp";
    try {
        // Both values are known to be non-negative here, and the sum is formed in size_t because
        // two large ints could overflow.
        if (start < 0 || length < 0 || size_t(start) + size_t(length) > bytes.size())
            throw std::out_of_range("ProtoDescribe.Save: range outside the bytes");
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) fs::create_directories(path.substr(0, slash));
        const std::string digest = Md5::MD5Encode(bytes, start, length);
        rt::MemoryStream header;
        rt::BinaryWriter writer(header);
        writer.Write(std::string_view(digest));
        const std::vector<uint8_t> head = header.ToArray();
        {
            // The inner block closes the file before the rename, which some platforms refuse for
            // an open file.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) throw std::runtime_error("proto cache cannot be created: " + temp);
            out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
            out.write(reinterpret_cast<const char*>(bytes.data() + start), length);
            // Flushing brings buffered write errors into the stream state for the check below; the
            // destructor would swallow them.
            out.flush();
            if (!out) throw std::runtime_error("proto cache cannot be written: " + temp);
        }
        fs::rename(temp, path);
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        // Removing with an error code cannot throw out of the handler, even if the temporary file
        // was never created. The previous cache is untouched, as only the rename replaces it.
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    }
}

}  // namespace BF::Network
