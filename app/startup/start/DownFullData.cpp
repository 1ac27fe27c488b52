/*
 * Brings one large data file and its version record up to date with the server. Start runs as a
 * routine that yields while it waits: it gets the server's record, compares it with the local
 * pair, asks before replacing a valid older copy, downloads to a temporary file, checks the
 * CRC-32, then moves or unpacks the result into place. The version text is written last, so data
 * without it never counts as a finished copy. Progress, questions and results go out through the
 * On... methods; a refusal by the player ends the run without a result call.
 */
#include "app/startup/start/DownFullData.h"

#include <cctype>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/log/Log.h"
#include "core/util/UtilityFile.h"
#include "resources/packs/FileSys.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Format.h"
#include "runtime/Number.h"

namespace BF {

namespace {

// Creates the folder a file goes into: the path up to its last "/".
void CreateFolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    // "a.bin" and "/a.bin" need no folder; "x/y/a.bin" creates "x/y".
    if (slash == std::string::npos || slash == 0) return;
    try {
        FileSys::CreateDirectory(file.substr(0, slash));
    } catch (...) {
        // Only logged: if the folder is really missing, the write that follows fails and is
        // handled there.
        Log::Exception(std::current_exception());
    }
}

// 5 * 1024 * 1024 bytes; one buffer of this size serves both unpacking and the CRC-32 pass after
// it.
constexpr size_t kBufferSize = 5242880;

// Keeps empty fields, so positions stay fixed: "a\t\tb" gives "a", "" and "b", and an empty text
// gives one empty field. The views point into the given text, which must outlive them.
std::vector<std::string_view> SplitTabs(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        out.push_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return out;
}

// Turns a failed parse into an exception naming the field, which lets LoadByText give up before it
// changes the record.
int64_t ParseInt64(std::string_view s, const char* what) {
    int64_t v = 0;
    if (!rt::TryParseInt64(s, v)) throw std::invalid_argument(std::string("version text: bad ") + what);
    return v;
}

uint32_t ParseUInt32(std::string_view s, const char* what) {
    uint32_t v = 0;
    if (!rt::TryParseUInt32(s, v)) throw std::invalid_argument(std::string("version text: bad ") + what);
    return v;
}

// A first character "0" and "FALSE" in any case are false; anything else true.
bool ReadBool(std::string_view s) {
    // An empty field passes both tests and reads as true.
    if (!s.empty() && s.front() == '0') return false;
    if (s.size() == 5) {
        std::string lower(s);
        // The cast matters: std::tolower is undefined for negative char values, which bytes above
        // 127 can be.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "false") return false;
    }
    return true;
}

// Never throws, so clean-up cannot cut short the path that called it; callers go on even if the
// file could not be removed.
void DeleteIfThere(const std::string& file) {
    try {
        FileSys::Delete(file);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

}  // namespace

void DownFullData::VersionInfo::LoadByText(std::string_view text) {
    // Byte-order marks ahead of the record are no part of the version.
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // An empty text is no error but leaves version unset, which Start takes as no answer from the
    // server.
    if (text.empty()) return;
    std::vector<std::string_view> f = SplitTabs(text);
    if (f.size() < 3) throw std::invalid_argument("version text: fewer than three fields");
    // All fields are parsed into locals and stored only at the end, so a bad record throws and
    // leaves the old values whole.
    const int64_t s = ParseInt64(f[1], "size");
    const uint32_t c = ParseUInt32(f[2], "crc32");
    bool comp = false;
    // A three-field text clears compress but keeps the source values already held.
    int64_t ss = source_size;
    uint32_t sc = source_crc32;
    if (f.size() > 3) {
        comp = ReadBool(f[3]);
        if (f.size() < 6) throw std::invalid_argument("version text: a compressed record needs six fields");
        ss = ParseInt64(f[4], "source_size");
        sc = ParseUInt32(f[5], "source_crc32");
    }
    version = std::string(f[0]);
    size = s;
    crc32 = c;
    compress = comp;
    source_size = ss;
    source_crc32 = sc;
}

void DownFullData::VersionInfo::LoadByBytes(std::span<const uint8_t> bytes) { LoadByText(ABServerInfo::ReadText(bytes)); }

// The saved record is read as the server's was, byte for byte: a version
// that is no UTF-8 must compare equal after a save.
void DownFullData::VersionInfo::LoadByFile(const std::string& file) {
    LoadByBytes(FileSys::ReadAllBytes(file));
}

// Writes the layout LoadByText reads: version "1.2", size 100 and CRC 55 give "1.2\t100\t55"; a
// compressed record adds "\t1", the source size and the source CRC.
std::string DownFullData::VersionInfo::toString() const {
    std::string out = version.value_or("") + "\t" + std::to_string(size) + "\t" + std::to_string(crc32);
    if (compress) out += "\t1\t" + std::to_string(source_size) + "\t" + std::to_string(source_crc32);
    return out;
}

void DownFullData::VersionInfo::SaveFile(const std::string& file) const { FileSys::WriteAllText(file, toString()); }

bool DownFullData::VersionInfo::IsSame(const VersionInfo& o) const {
    // An unset version equals an empty one here, unlike in Start, which asks whether version is
    // set at all.
    return version.value_or("") == o.version.value_or("") && size == o.size && crc32 == o.crc32 &&
           compress == o.compress && source_size == o.source_size && source_crc32 == o.source_crc32;
}

DownFullData::DownFullData(std::string url, std::string versionUrl, std::string data, std::string version)
    : server_url(std::move(url)),
      server_version_url(std::move(versionUrl)),
      local_data(std::move(data)),
      local_version(std::move(version)) {}

// With the record handed in, Start skips the version request; server_version_url stays unset.
DownFullData::DownFullData(std::string url, std::shared_ptr<VersionInfo> info, std::string data, std::string version)
    : server_info(std::move(info)), server_url(std::move(url)), local_data(std::move(data)), local_version(std::move(version)) {}

DownFullData::~DownFullData() { Release(); }

void DownFullData::Release() {
    if (http_) http_->OnDispose();
    http_ = nullptr;
}

HttpDownRef DownFullData::CreateHttpDown(const std::string& url, const std::string& dst) {
    // An empty dst keeps the download in memory, to be read through bytes(); otherwise it goes to
    // that file.
    return dst.empty() ? HttpFactory::Down(url, 0, true) : HttpFactory::Down(url, dst, 0, true);
}

// Returns the local record only if both files exist, the text parses and the data has the length
// the record calls for. The content is not hashed here. A pair failing the later tests is deleted.
std::shared_ptr<DownFullData::VersionInfo> DownFullData::GetCurrentVersion() {
    if (!FileSys::Exists(local_version) || !FileSys::Exists(local_data)) return nullptr;
    auto current = std::make_shared<VersionInfo>();
    try {
        current->LoadByFile(local_version);
    } catch (...) {
        Log::Exception(std::current_exception());
        current = nullptr;
    }
    int64_t length = -1;
    if (current && FileSys::GetFileSize(local_data, length) && length == current->save_file_size()) return current;
    DeleteIfThere(local_data);
    DeleteIfThere(local_version);
    return nullptr;
}

rt::Routine DownFullData::Start() {
    // 1: the server's version record.
    if (!server_info) {
        server_info = std::make_shared<VersionInfo>();
        for (;;) {
            if (server_version_url) {
                HttpDownRef http = CreateHttpDown(*server_version_url, {});
                while (http && !http->isDone()) co_yield nullptr;
                // CreateHttpDown may give null; that is turned into an error text so it takes the
                // same path as a failed request.
                std::optional<std::string> error = http ? http->error() : std::optional<std::string>("no download");
                if (error) {
                    Log::Error("url:{0} error:{1}下载资源版本文件失败!", *server_version_url, *error);
                } else if (const std::vector<uint8_t>* bytes = http->bytes()) {
                    try {
                        server_info->LoadByBytes(*bytes);
                    } catch (...) {
                        Log::Exception(std::current_exception());
                    }
                }
            }
            // The version is stored only after a complete parse, so its presence shows that the
            // record is usable; a failed request, a bad text or an empty one all lead to the
            // question below.
            if (server_info->version) break;
            // Empty means not answered yet, and the bool inside is the answer. The callback shares
            // ownership, so it can still write safely after this block has been left.
            auto box = std::make_shared<std::optional<bool>>();
            OnServerNoData([box](bool again) { *box = again; });
            while (!*box) co_yield nullptr;
            if (!**box) {
                server_info = nullptr;  // fetched again by the next Start
                co_return;
            }
        }
    }
    // 2-3: the local copy.
    if (std::shared_ptr<VersionInfo> current = GetCurrentVersion()) {
        if (current->IsSame(*server_info)) {
            OnCurrentIsNew();
            co_return;
        }
        // The current copy goes only once the player takes the new one:
        // declining keeps it and its version text as they are.
        auto box = std::make_shared<std::optional<bool>>();
        // Waits as above until the callback answers; an answer given inside the call itself passes
        // without a yield.
        OnNewData([box](bool go) { *box = go; });
        while (!*box) co_yield nullptr;
        if (!**box) co_return;
        DeleteIfThere(local_data);
        DeleteIfThere(local_version);
    } else {
        DeleteIfThere(local_data);
        DeleteIfThere(local_version);
    }
    // 4-5: the download, resumed after each error.
    const std::string file =
        Utility::GetUpdateTempPath(rt::Format("{0}_{1}", server_info->crc32, server_info->size));
    CreateFolderOf(file);
    http_ = CreateHttpDown(server_url, file);
    for (;;) {
        // Tested on each round, since the first creation or any retry may return null.
        if (!http_) {
            OnError("no download");
            co_return;
        }
        if (!http_->isDone()) {
            OnDownDataing(*http_);
            co_yield nullptr;
            continue;
        }
        if (!http_->error()) break;
        OnDownDataError(*http_);
        // Waits until the clock has moved on by 2.0 before trying again: an error at 10.0 is
        // retried at 12.0. The number of retries has no limit.
        const double since = GetCurrentTime();
        while (GetCurrentTime() - since < 2.0) co_yield nullptr;
        http_ = CreateHttpDown(server_url, file);
    }
    // 6: the CRC-32 of what came.
    const uint32_t got = http_->crc32();
    if (got != server_info->crc32) {
        // The next run would use the same temporary name, so a bad file left here would be taken
        // up again.
        DeleteIfThere(file);
        http_ = nullptr;
        OnError(rt::Format("下载文件crc交验失败!localCrc32:{0} server_info:{1}", got, server_info->crc32));
        co_return;
    }
    http_ = nullptr;
    if (!server_info->compress) {
        std::string failure;
        try {
            // Clears the target first, so that the move finds the name free.
            DeleteIfThere(local_data);
            CreateFolderOf(local_data);
            FileSys::Move(file, local_data);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            // A full disk or a locked file: reported like the other failures, never thrown out of the task.
            Log::Error("DownFullData: {0} could not be moved to {1}: {2}", file, local_data, failure);
            DeleteIfThere(file);
            OnError(failure);
            co_return;
        }
    } else {
        // 8-9: decompress, then check size and CRC-32 of the result.
        std::vector<uint8_t> buffer(kBufferSize);
        auto unzip = std::make_shared<GZipStreamHelper::DecompressInfo>();
        {
            // The routine lives in its own block and is gone before its output is measured or
            // deleted.
            rt::Routine steps = GZipStreamHelper::DecompressEnumerator(file, local_data, buffer, unzip);
            for (;;) {
                // Stays false if the step throws, so an error ends the loop; the checks after it
                // then judge what was written.
                bool more = false;
                try {
                    more = steps.MoveNext();
                } catch (...) {
                    Log::Exception(std::current_exception());
                }
                // Called before the loop can end, so the last state is reported too.
                OnDecompressing(*unzip);
                if (!more) break;
                co_yield nullptr;
            }
        }
        int64_t length = 0;
        if (!FileSys::Exists(local_data) || !FileSys::GetFileSize(local_data, length)) {
            OnError("解压后，文件:" + local_data + "不存在!");
            co_return;
        }
        // A source_size of 0 means the record gives none, and the comparison is skipped; the same
        // holds for source_crc32 below.
        if (server_info->source_size != 0 && server_info->source_size != length) {
            DeleteIfThere(file);
            DeleteIfThere(local_data);
            OnError(rt::Format("解压后，大小:{0} {1}不匹配!", length, server_info->source_size));
            co_return;
        }
        Crc32 crc;
        auto check = std::make_shared<Crc32::Info>();
        {
            rt::Routine steps = crc.UpdateEnumerator(local_data, check, buffer);
            for (;;) {
                bool more = false;
                try {
                    more = steps.MoveNext();
                } catch (...) {
                    Log::Exception(std::current_exception());
                }
                // As with unpacking, progress is reported once more after the final step.
                OnCrc32Check(*check);
                if (!more) break;
                co_yield nullptr;
            }
        }
        if (server_info->source_crc32 != 0 && server_info->source_crc32 != check->crc32) {
            DeleteIfThere(file);
            DeleteIfThere(local_data);
            OnError(rt::Format("解压后，crc32:{0} {1}不匹配!", check->crc32, server_info->source_crc32));
            co_return;
        }
    }
    // 10: the version text beside the complete file.
    DeleteIfThere(file);
    std::string failure;
    try {
        if (FileSys::Exists(local_version))
            DeleteIfThere(local_version);
        else
            CreateFolderOf(local_version);
        // Written only after the data has passed its checks: a run stopped earlier leaves no
        // version text, and GetCurrentVersion then reports no copy.
        server_info->SaveFile(local_version);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // Without its version text the copy counts as missing next time.
        Log::Error("DownFullData: the version text {0} could not be written: {1}", local_version, failure);
        OnError(failure);
        co_return;
    }
    OnEnd();
}

}  // namespace BF
