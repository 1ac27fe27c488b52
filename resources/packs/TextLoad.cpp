/*
 * Looks a key up as "Data/" + key in ResourcesPack and hands the content out in the form the
 * caller needs. The text and byte readers take the stream, read it through and close it, while
 * GetStream leaves it open for the caller. GetFileaAddress is for callers that need a path on
 * disk: it copies a packed member out and reuses that copy while its marker still matches.
 */
#include "resources/packs/TextLoad.h"

#include <filesystem>

#include "core/log/Log.h"
#include "core/util/UtilityStream.h"
#include "resources/packs/Archive.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/PackBuilder.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "runtime/Format.h"

namespace BF {

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> g_tempBytes;

// One Read may return fewer bytes than asked, so this loops until n bytes are in; a result of 0 or
// less before that means failure. With n = 0 it succeeds without reading.
bool ReadExactly(rt::Stream& s, uint8_t* out, int32_t n) {
    int32_t got = 0;
    while (got < n) {
        const int32_t r = s.Read(std::span<uint8_t>(out + got, size_t(n - got)));
        if (r <= 0) return false;
        got += r;
    }
    return true;
}
}  // namespace

rt::Ref<rt::Stream> TextLoad::GetStream(const std::string& key) { return ResourcesPack::FindBaseStream("Data/" + key); }

bool TextLoad::has(const std::string& key) { return ResourcesPack::IsExistFile("Data/" + key); }

std::string TextLoad::GetString(const std::string& key) {
    auto stream = GetStream(key);
    if (!stream) return "";
    std::vector<uint8_t> bytes = stream->ReadToEnd();
    stream->Close();
    std::span<const uint8_t> view(bytes);
    if (view.size() >= 3 && view[0] == 0xEF && view[1] == 0xBB && view[2] == 0xBF) view = view.subspan(3);
    return rt::DecodeUtf8(view);
}

bool TextLoad::GetBytes(const std::string& key, std::vector<uint8_t>& bytes, int32_t& lenght) {
    lenght = 0;
    int32_t size = 0;
    auto stream = ResourcesPack::FindBaseStream("Data/" + key, size);
    if (!stream) return false;
    lenght = size;
    // Clears the whole array, not just the first `size` bytes: a 4-byte file in a 10-byte array
    // leaves bytes 4 to 9 zero. Callers must go by `lenght`, not bytes.size().
    if (bytes.size() >= size_t(size)) std::fill(bytes.begin(), bytes.end(), 0);
    else bytes.assign(size_t(size), 0);
    const bool whole = ReadExactly(*stream, bytes.data(), size);
    stream->Close();
    // A stream that ends early is logged but still counts as found; the bytes not read stay zero.
    if (!whole) Log::Error("TextLoad.GetBytes: {0} ends before its {1} bytes", key, size);
    return true;
}

const std::vector<uint8_t>* TextLoad::GetBytes(const std::string& key, int32_t& lenght) {
    return GetBytes(key, g_tempBytes, lenght) ? &g_tempBytes : nullptr;
}

std::string TextLoad::GetFileaAddress(const std::string& key) {
    int32_t offset = 0, lenght = 0;
    auto path = ResourcesPack::Find("Data/" + key, offset, lenght);
    if (!path) return "";
    // Offset 0 means the data file is a plain file of its own, so no copy is needed.
    if (offset == 0) return *path;
    if (!IsSafeResourcePath(key)) {
        Log::Error("TextLoad.GetFileaAddress: the key \"{0}\" would leave the DataAddress folder", key);
        return "";
    }
    const std::string target = ResourcesPath::LocalBasePath() + "DataAddress/" + key;
    const std::string marker = target + ".version";
    // 3 bytes at offset 25 give "25.3"; a member that moved or changed size no longer matches its
    // old marker.
    const std::string expected = rt::Format("{0}.{1}", offset, lenght);
    std::error_code ec;
    if (fs::is_regular_file(target, ec) && fs::is_regular_file(marker, ec)) {
        // A marker that cannot be read counts as a mismatch and leads to a new copy.
        try {
            if (FileSys::ReadAllText(marker) == expected) return target;
        } catch (const std::exception&) {
        }
    }
    // Both go before the copy starts: CreateNew fails on an existing target, and an old marker
    // must not vouch for a half-written file.
    FileCache::FileDelete(target);
    FileCache::FileDelete(marker);
    rt::Ref<rt::Stream> window;
    rt::Ref<rt::FileStream> out;
    try {
        window = rt::MakeRef<Archive::PartialInputStream>(*path, offset, lenght);
        fs::create_directories(fs::path(target).parent_path());
        out = rt::MakeRef<rt::FileStream>(target, rt::FileMode::CreateNew, rt::FileAccess::Write);
        std::vector<uint8_t> buffer(1 << 20);
        // The marker comes last and only after a successful copy.
        if (Utility::CopyStream(*window, *out, buffer)) FileSys::WriteAllText(marker, expected);
    } catch (...) {
        // Either stream is still null if an earlier step threw.
        if (window) window->Close();
        if (out) out->Close();
        throw;
    }
    window->Close();
    out->Close();
    return target;
}

}  // namespace BF
