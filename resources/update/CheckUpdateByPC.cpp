/*
 * Brings the client folder into line with a server build folder in one coroutine: it reads the
 * config, fetches the name of the build folder, verifies that folder's signed manifest, compares
 * file lists and then downloads in passes. The manifest is verified before a listed file is
 * requested, and the per-file entries hold a plain pointer to it, so it has to stay in the
 * coroutine frame for as long as they do. An entry carries its file from request to check to move,
 * while the coroutine polls it and sorts it into done or failed. The readiness test later repeats
 * the verification from the manifest copy on disk.
 */
#include "resources/update/CheckUpdateByPC.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/json/JsonExtension.h"
#include "core/log/Log.h"
#include "core/util/UtilityFile.h"
#include "device/Process.h"
#include "engine/files/BuiltinFiles.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

namespace fs = std::filesystem;

// Both Begin and ClientReady read this at the moment they verify, so a replacement key must be
// assigned before either runs.
rt::ModuleSignature::PublicKey CheckUpdateByPC::trustedKey = rt::ModuleSignature::BuildKey();

namespace {

// Being a function-local static, the string is built on first use, so SetDataPath works even
// during another file's static initialisation. Empty means no override.
std::string& DataPathOverride() {
    static std::string path;
    return path;
}

// Writes `bytes` to `file` through a temporary beside it and a rename, so
// the file is whole or as it was.
bool WriteWhole(const std::string& file, std::string_view bytes, std::string& error) {
    std::error_code ec;
    // The result is not looked at: if the folder is missing, the stream below fails to open and
    // the test of `out` reports it.
    fs::create_directories(fs::path(file).parent_path(), ec);
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Buffered bytes may meet a full disk only when they are flushed, so the flush has to come
        // before the state is tested.
        out.flush();
        if (!out) {
            error = "cannot write " + tmp;
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        // The message is built before the remove, which overwrites `ec`.
        error = "cannot rename " + tmp + " to " + file + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// A failure is only logged. WriteWhole leaves the old list on disk, so the next comparison starts
// from that older state.
void SaveInstalled(const FileList& list, const std::string& client) {
    const std::optional<std::string> text = list.SaveToText();
    std::string error;
    if (!text || !WriteWhole(client + FileCache::current_filelist, *text, error))
        Log::Error("CheckUpdateByPC: the installed list cannot be saved: {0}", text ? error : std::string("no text"));
}

// Removes spaces, tabs and line ends from both ends: " 12\r\n" gives "12", and a text of blanks
// gives an empty string.
std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// "a/b/12" gives "12", a name without a slash comes back unchanged, and "a/" gives an empty
// string.
std::string AfterLastSlash(const std::string& s) {
    const size_t at = s.rfind('/');
    return at == std::string::npos ? s : s.substr(at + 1);
}

// Moves a downloaded file into place: a rename, or a copy through a
// temporary and a rename when the two lie on different file systems.
bool MoveInto(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    // Whatever the reason a rename fails, the copy is tried next.
    fs::rename(from, to, ec);
    if (!ec) return true;
    const std::string tmp = to + ".tmp";
    // The copy goes beside the target, so the closing rename stays within one file system and a
    // half-written copy never bears the target's name.
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        error = ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    // The target is already in place, so a source that cannot be deleted does not count as a
    // failure.
    fs::remove(from, ec);
    return true;
}

}  // namespace

// With onlyName set, a `url` of "h/a/version.txt" and a given "x/7.txt" yield "h/a/7.txt". A given
// "7.txt" has no slash, so one is put in front and the result is the same.
std::string CheckUpdateByPC::Config::CheckURL(const std::string& given) const {
    if (!onlyName) return url;
    const size_t mine = url.rfind('/'), theirs = given.rfind('/');
    return (mine == std::string::npos ? url : url.substr(0, mine)) +
           (theirs == std::string::npos ? "/" + given : given.substr(theirs));
}

const std::string& CheckUpdateByPC::dataPath() {
    // Computed once on the first call, so a later change of the process's current folder is not
    // followed.
    static const std::string computed = [] {
        std::string p = device::CurrentFolder();
        std::replace(p.begin(), p.end(), '\\', '/');
        if (p.empty() || p.back() != '/') p += '/';
        return p + "agent/";
    }();
    // The reference may be to the override's own string, which a later SetDataPath rewrites. Begin
    // works on a copy, so its path stays fixed while it is suspended.
    return DataPathOverride().empty() ? computed : DataPathOverride();
}

void CheckUpdateByPC::SetDataPath(std::string path) {
    // An empty path gets no slash, because dataPath takes an empty override as "use the default".
    if (!path.empty() && path.back() != '/') path += '/';
    DataPathOverride() = std::move(path);
}

bool CheckUpdateByPC::ClientReady(std::string& why) {
    // Begin writes this file only when it ends with None or UpdateEnd. After an update that broke
    // off, an older manifest may still lie here, and the folder is then judged by that one.
    const std::string kept = dataPath() + UpdateManifest::kFileName;
    std::ifstream in(kept, std::ios::binary);
    if (!in) {
        why = "the client folder has no verified manifest (" + kept + ")";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::optional<UpdateManifest> m = UpdateManifest::Verify(bytes, trustedKey, why);
    if (!m) return false;
    if (!m->Matches(dataPath(), why)) {
        why = "the client folder does not match its manifest: " + why;
        return false;
    }
    return true;
}

// ---- one file

CheckUpdateByPC::Data::Data(std::string file, FileList::InfoRef info, const UpdateManifest* manifest)
    : file(std::move(file)), info(std::move(info)), manifest_(manifest) {}

// `local_path` must end in "/", since the file's relative path is simply appended to it.
void CheckUpdateByPC::Data::Begin(const std::string& server_url, const std::string& local_path) {
    dst_file_ = Utility::GetUpdateTempPath("check_pc/" + file);
    local_file_ = local_path + file;
    // The last character of `server_url` is cut whatever it is, so the URL must end in "/":
    // "b/12/" with file "x/y.ab" becomes "b/12_dw/x/y.ab.dw". The test for empty keeps the length
    // from wrapping below zero.
    url_ = rt::Format("{0}_dw/{1}.dw", server_url.substr(0, server_url.empty() ? 0 : server_url.size() - 1), file);
    std::error_code ec;
    fs::create_directories(fs::path(dst_file_).parent_path(), ec);
    error_.clear();
    http = HttpFactory::Down(url_, dst_file_, 0, true);
}

// Relies on the paths and folders set up by Begin, so Begin must have run first. `failures` is
// left alone, which lets it count across passes.
void CheckUpdateByPC::Data::ResetBegin() {
    error_.clear();
    http = HttpFactory::Down(url_, dst_file_, 0, true);
}

// A missing request counts as an error, so this is true before Begin too. Ask only after Update
// has returned true.
bool CheckUpdateByPC::Data::error() const { return !error_.empty() || !http || http->error().has_value(); }

bool CheckUpdateByPC::Data::Update() {
    // No request means there is nothing to wait for. The entry reports itself finished and error()
    // turns it into a failure.
    if (!http) return true;
    if (!http->isDone()) return false;
    // A transport error leaves the installed file untouched, unlike a failed check further down.
    // It stays in `http`, where error() finds it.
    if (std::optional<std::string> e = http->error()) {
        Log::Error("url:{0} error:{1} 下载失败!", url_, *e);
        return true;
    }
    std::error_code ec;
    const uint32_t crc = http->crc32();
    const int64_t size = http->size();
    std::string digestError;
    // The cheap comparisons come first, so the manifest's check of the downloaded file runs only
    // when size and CRC-32 already agree. Missing list info or a missing manifest fails the check.
    const bool sizeAndCrc = info && crc == info->crc32 && size == int64_t(info->size);
    // The manifest's digest counts as part of the CRC-32 check.
    const bool digest = sizeAndCrc && manifest_ && manifest_->Check(file, dst_file_, digestError);
    if (digest) {
        // The old file is removed ahead of the move. If there was none, its folder may not exist
        // yet and is created.
        if (fs::exists(local_file_, ec))
            fs::remove(local_file_, ec);
        else
            fs::create_directories(fs::path(local_file_).parent_path(), ec);
        std::string moveError;
        if (!MoveInto(dst_file_, local_file_, moveError)) {
            Log::Error("CheckUpdateByPC: {0}", moveError);
            Log::Error("move:{0} {1}", dst_file_, local_file_);
        }
        fs::remove(dst_file_, ec);
        return true;
    }
    // A failed check deletes the download and the installed file as well, which leaves the client
    // folder without this file until a later pass succeeds.
    fs::remove(dst_file_, ec);
    fs::remove(local_file_, ec);
    error_ = rt::Format("url:{0} http(crc:{1} size:{2}) server:(crc:{3} size:{4}), 下载crc交验失败!", url_, crc, size,
                        info ? info->crc32 : 0u, info ? info->size : 0);
    // When size and CRC-32 matched, the numbers above look equal on both sides, so the message
    // needs the digest's own reason.
    if (sizeAndCrc) error_ += " (" + (manifest_ ? digestError : std::string("no manifest")) + ")";
    Log::Error(error_);
    return true;
}

// ---- the update

rt::Routine CheckUpdateByPC::Begin(std::function<void(Type)> fun) {
    // `fun` is a by-value parameter and lives in the coroutine frame, so capturing it by reference
    // holds across yields. It is emptied before the call, so it runs at most once, and a throw
    // from it is logged instead of ending the coroutine.
    const auto finish = [&fun](Type t) {
        std::function<void(Type)> f = std::move(fun);
        fun = nullptr;
        if (!f) return;
        try {
            f(t);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    };
    // 1: the config.
    rt::Ref<Config> config = rt::New<Config>();
    std::string raw;
    if (engine::BuiltinFiles::ReadText("version.json", raw)) {
        const std::string text = ABServerInfo::ReadText(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
        // The text is read into a second object, so a parse that throws halfway cannot leave
        // `config` partly filled.
        rt::Ref<Config> read = rt::New<Config>();
        try {
            JsonExtension::DeserializeObject(rt::Object(read), text);
            config = read;
        } catch (const std::exception& e) {
            Log::Error("CheckUpdateByPC: version.json cannot be read, the defaults stand: {0}", std::string(e.what()));
        }
    } else {
        Log::Warning("CheckUpdateByPC: no built-in version.json, the defaults stand");
    }
    // 2-3: the build folder's name.
    const std::string client = dataPath();
    // Each co_yield hands control back to whoever drives the routine, and the download is polled
    // again on the next step.
    HttpDownRef named = HttpFactory::Down(config->url, 0, false);
    while (named && !named->isDone()) co_yield nullptr;
    if (!named || named->error() || !named->bytes()) {
        Log::Error("CheckUpdateByPC: {0}: {1}", config->url,
                   named && named->error() ? *named->error() : std::string("no download"));
        finish(Type::UpdateError);
        co_return;
    }
    // 4
    const std::string name = Trimmed(
        std::string_view(reinterpret_cast<const char*>(named->bytes()->data()), named->bytes()->size()));
    // With onlyName, a text of "x/12" and a suffix of "s/" give "s/12/". Without it, the text
    // itself is the folder's address and becomes "x/12/".
    const std::string folder = config->onlyName ? config->suffix + AfterLastSlash(name) + "/" : name + "/";
    // The signed manifest of the folder: without one nothing is trusted.
    HttpDownRef signedManifest = HttpFactory::Down(folder + UpdateManifest::kFileName, 0, false);
    while (signedManifest && !signedManifest->isDone()) co_yield nullptr;
    std::string why;
    std::optional<UpdateManifest> manifest;
    if (!signedManifest || signedManifest->error() || !signedManifest->bytes())
        why = signedManifest && signedManifest->error() ? *signedManifest->error() : std::string("no download");
    else
        manifest = UpdateManifest::Verify(*signedManifest->bytes(), trustedKey, why);
    // Nothing in the client folder has been changed up to here, so ending now leaves the
    // installation as it was.
    if (!manifest) {
        Log::Error("CheckUpdateByPC: the manifest of {0} is not usable: {1}", folder, why);
        finish(Type::UpdateError);
        co_return;
    }
    // 5-6: the installed list against the folder's list.
    auto installed = std::make_shared<FileList>();
    installed->Init(client + FileCache::current_filelist);
    std::vector<std::unique_ptr<Data>> pending;
    // Entries keep this pointer, so `manifest` must not be moved, reset or reassigned from here
    // on.
    const UpdateManifest* trusted = &*manifest;
    rt::Routine compare = FileCache::Init(
        installed, client, folder, [](const std::string&, const FileList::InfoRef&) {},
        [&pending, trusted](const std::string& path, const FileList::InfoRef& info) {
            // A refused name is not queued and therefore does not count as a failure of the
            // update.
            if (!UpdateManifest::IsSafePath(path)) {
                Log::Error("CheckUpdateByPC: the file name \"{0}\" would leave its folder and is refused", path);
                return;
            }
            pending.push_back(std::make_unique<Data>(path, info, trusted));
        },
        [](const std::string&) {},
        [&installed, &client](bool dirty) {
            if (dirty) SaveInstalled(*installed, client);
        });
    // A damaged list or version text from the server ends the comparison
    // without server files, as a failed download does.
    for (;;) {
        bool more = false;
        try {
            // On a throw `more` stays false, which ends the loop. The entries gathered so far are
            // dropped, so a half-finished comparison is never downloaded.
            more = compare.MoveNext();
        } catch (const std::exception& e) {
            Log::Error("CheckUpdateByPC: the comparison with {0} failed: {1}", folder, std::string(e.what()));
            pending.clear();
        }
        if (!more) break;
        co_yield nullptr;
    }
    // The manifest the folder's files are checked against is kept beside them.
    const auto keepManifest = [&] {
        std::string error;
        // `bytes()` cannot be null here, because a manifest exists only if they were there to
        // verify. They are stored exactly as received, since ClientReady runs Verify over them
        // again.
        const std::vector<uint8_t>& b = *signedManifest->bytes();
        if (!WriteWhole(client + UpdateManifest::kFileName,
                        std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), error))
            Log::Error("CheckUpdateByPC: the manifest cannot be kept: {0}", error);
    };
    // 7
    if (pending.empty()) {
        keepManifest();
        finish(Type::None);
        co_return;
    }
    // 8-10: every download at once; one entry looked at a frame.
    for (auto& d : pending) d->Begin(folder, client);
    std::vector<std::unique_ptr<Data>> failed;
    for (;;) {
        size_t at = 0;
        while (!pending.empty()) {
            // `at` goes round the pending entries: a busy one is passed over until the next turn,
            // and behind the last the search starts again at the first.
            if (at >= pending.size()) at = 0;
            Data& d = *pending[at];
            if (!d.Update()) {
                ++at;
                co_yield nullptr;
                continue;
            }
            if (d.error()) {
                // `d` refers to the object and not to the slot, so it survives the move. The
                // emptied slot is erased below.
                failed.push_back(std::move(pending[at]));
            } else {
                // The old entry goes before the new one is added. If Add throws, the file is left
                // off the installed list.
                installed->Remove(d.file);
                try {
                    installed->Add(d.file, d.info);
                } catch (const std::exception& e) {
                    Log::Error("CheckUpdateByPC: {0}", std::string(e.what()));
                }
            }
            // The next entry slides into this position, so `at` is not advanced.
            pending.erase(pending.begin() + std::ptrdiff_t(at));
            co_yield nullptr;
        }
        // Saved even when some files failed, so the finished ones stay recorded if the update ends
        // in an error below.
        SaveInstalled(*installed, client);
        if (failed.empty()) {
            keepManifest();
            finish(Type::UpdateEnd);
            co_return;
        }
        for (auto& d : failed) {
            // With kMaxRounds at 3, a file gets its first try and two more. Only failed files are
            // tried again, so the entries in this list all have the same count.
            if (++d->failures >= kMaxRounds) {
                Log::Error("CheckUpdateByPC: {0} failed {1} passes, the update ends", d->file, kMaxRounds);
                finish(Type::UpdateError);
                co_return;
            }
        }
        for (auto& d : failed) {
            d->ResetBegin();
            pending.push_back(std::move(d));
        }
        failed.clear();
    }
}

// The names url, suffix and onlyName are spelled like the keys of version.json, which Begin
// deserialises into a Config, so the two have to be kept in step.
DURU_REGISTER_TYPES(RegisterCheckUpdateByPC) {
    rt::Class<CheckUpdateByPC::Config>(m, "BF.CheckUpdateByPC.Config")
        .Field("title", &CheckUpdateByPC::Config::title)
        .Field("url", &CheckUpdateByPC::Config::url)
        .Field("suffix", &CheckUpdateByPC::Config::suffix)
        .Field("onlyName", &CheckUpdateByPC::Config::onlyName);
}

}  // namespace BF
