// The start-up sequence: from a cold start to the login panel.
#include <cctype>
#include <exception>
#include <stdexcept>

#include "app/host/App.h"
#include "app/host/ILHelp.h"
#include "app/host/ProgramConfig.h"
#include "app/startup/app/StartupResources.h"
#include "app/startup/device/DeviceInfo.h"
#include "app/startup/hot/hotMgr.h"
#include "app/startup/start/StartInit.h"
#include "app/startup/start/StartText.h"
#include "app/startup/start/StartSlots.h"
#include "app/startup/start/StartUIResources.h"
#include "app/startup/start/StartWatch.h"
#include "app/startup/tasks/TryAgainTask.h"
#include "core/lang/KVString.h"
#include "core/lang/LangFactory.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/Md5.h"
#include "core/util/UtilityFile.h"
#include "engine/log/EngineLog.h"
#include "engine/math/Random.h"
#include "engine/system/SystemInfo.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/RALoad.h"
#include "resources/assets/ShaderLoad.h"
#include "resources/assets/SpritesLoad.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/CheckVersion.h"
#include "resources/update/VersionUpdate.h"
#include "runtime/Format.h"
#include "runtime/Utf16.h"

namespace BF {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char may hold. Both the address check and the MD5 comparison depend on this lowering.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// File operations of the sequence never throw out of it: a failure is logged.
template <class F>
bool Quietly(F f) {
    try {
        f();
        // The result matters where a later step depends on the operation, as with the move of the
        // checked update module. Deletes ignore it, so a file that could not be removed does not
        // stop the start-up.
        return true;
    } catch (...) {
        Log::Exception(std::current_exception());
        return false;
    }
}

// Creates the folder a file goes into: the path up to its last "/".
void CreateFolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    // With no slash, or with the only one at position 0, there is no folder part to create.
    // "a/b/c.txt" has its last slash at 3 and creates "a/b".
    if (slash == std::string::npos || slash == 0) return;
    try {
        FileSys::CreateDirectory(file.substr(0, slash));
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the caller's text, so that text has to outlive the result. ReadText copies
// the piece it picks into a string before its decoded text goes away.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

// Valid UTF-8 of the bytes, ill-formed sequences as U+FFFD.
std::string DecodeUtf8(std::span<const uint8_t> bytes) {
    std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (rt::IsValidUtf8(in)) return std::string(in);
    std::string out;
    out.reserve(in.size());
    // NextCodePoint advances pos itself; the loop ends only because of that.
    size_t pos = 0;
    while (pos < in.size()) rt::AppendUtf8(out, rt::NextCodePoint(in, pos));
    return out;
}


// The update module's file is named by its MD5: 32 hexadecimal digits, and
// nothing else can become a path below the module folder.
bool IsMd5Text(std::string_view s) {
    // Upper-case and lower-case digits both pass here, so a caller that compares the value with a
    // computed MD5 lowers it first.
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

rt::Ref<ABServerInfo> Info() { return ABServerInfo::current(); }

// Hooks are set by other code (the SDK, the hot code): one that throws is
// logged and the start-up goes on, so it never stops the sequence half-way
// or keeps a box from showing.
template <class F, class... A>
void CallHook(const F& hook, const A&... a) {
    if (!hook) return;
    try {
        hook(a...);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// The server-info address is fetched with the web request, which would also
// read local files or other schemes: only plain http and https addresses of
// printable characters are taken.
bool IsWebAddress(std::string_view url) {
    const std::string lower = Lower(std::string(url.substr(0, 8)));
    const size_t scheme = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
    if (scheme == 0 || url.size() == scheme) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c >= 0x80) return false;
    return true;
}

// The server-info download with its retry count and collected errors.
struct ServerInfoDownload : std::enable_shared_from_this<ServerInfoDownload> {
    std::string url;
    // Failed attempts in the current round. Failed raises it and the retry function sets it back
    // to 0, so it goes no higher than 3.
    int count = 0;
    std::string errors;
    std::function<void()> onend;
    std::function<void(const std::string&, std::function<void()>)> onError;

    void Attempt() {
        engine::EngineLog::LogWarning(
            rt::Format("http:{0} 开始请求! totalCount:{1} DownIndex:{2}", url, count, StartInit::DownIndex));
        // The object keeps itself alive through this capture: LoadOrDowningABServerInfo drops its
        // own pointer as soon as Attempt returns, while the answer may come many frames later.
        auto self = shared_from_this();
        StartInit::DownFile(url, [self](const std::optional<std::string>& error, const std::vector<uint8_t>* bytes) {
            if (!error) {
                self->Save(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>());
                return;
            }
            self->Failed(*error);
        });
    }

    void Save(std::span<const uint8_t> bytes) {
        const std::string file = ABServerInfo::save_file();
        try {
            // An existing file shows that its folder exists, so the folder is created only when
            // there is no file. An exception from any of these steps is logged and the code below
            // still runs; InitABServer waits for onend and would otherwise never go on.
            if (FileSys::Exists(file))
                FileSys::Delete(file);
            else
                CreateFolderOf(file);
            FileSys::WriteAllBytes(file, bytes);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        // Both callbacks leave the object before the call, so it no longer holds what they
        // captured while the rest of the start-up runs.
        auto end = std::move(onend);
        onError = nullptr;
        if (end) end();
    }

    void Failed(const std::string& error) {
        // Failures one and two start the next attempt at once; the third reports. The text handed
        // on then holds one error a line with the address last, as in "e1\ne2\ne3\nurl\n". The
        // handler that builds the player's reason depends on that order.
        ++count;
        errors += error;
        errors += '\n';
        if (count < 3) {
            Attempt();
            return;
        }
        errors += url;
        errors += '\n';
        auto self = shared_from_this();
        // Clearing both the count and the errors gives the next round three full attempts and a
        // report of its own. The captured pointer keeps the download alive for as long as the
        // message box holds this function.
        std::function<void()> retry = [self] {
            self->count = 0;
            self->errors.clear();
            self->Attempt();
        };
        if (onError) {
            onError(errors, std::move(retry));
            return;
        }
        // Without a handler the next count of three starts on the next frame,
        // never inside this call (a download that fails at once would recurse).
        if (const auto& frames = TimerMgrObj::Instance()) {
            frames->AddUpdate([retry = std::move(retry)] { retry(); });
            return;
        }
        Log::Error("StartInit: the server info could not be downloaded from {0}", url);
    }
};

}  // namespace

std::optional<std::string> StartInit::ReadText(std::span<const uint8_t> bytes) {
    // A UTF-8 byte order mark would otherwise become part of the first line and make a good
    // address fail the scheme check. The size test comes first because index 2 is read.
    if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
    const std::string text = DecodeUtf8(bytes);
    std::string_view rest = Trim(text);
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        std::string_view piece = Trim(rest.substr(0, end));
        if (!piece.empty() && !piece.starts_with("//")) return std::string(piece);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

void StartInit::DownFile(const std::string& url,
                         std::function<void(const std::optional<std::string>&, const std::vector<uint8_t>*)> onend) {
    // The random query value makes each request's address differ, so a cache on the way is
    // unlikely to answer with an old copy. Log lines use the plain url without it.
    const std::string full = rt::Format("{0}?{1}", url, engine::Random::Range(0, 2147483647));
    HttpDownRef http = HttpFactory::DownOrrin(full, 5, false);
    const auto& frames = TimerMgrObj::Instance();
    if (!http || !frames) {
        const std::string error = http ? "no frame-callback manager" : "no download";
        Log::Error("StartInit.DownFile: {0} for {1}", error, url);
        // No callback will poll this download, so it is let go here. On this path onend runs
        // before DownFile returns, so a caller must have its state ready before it calls.
        if (http) http->OnDispose();
        ++DownIndex;
        onend(error, nullptr);
        return;
    }
    // Polls once a frame: true keeps the callback registered, false ends it after onend has run.
    // The captured http keeps the download alive until then. The bytes pointer comes from that
    // download, so the receiver has to use it inside the call, as Save does by writing it to the
    // file.
    frames->AddLateUpdate([http, url, onend = std::move(onend)]() -> bool {
        if (!http->isDone()) return true;
        if (http->error()) {
            const std::string error = http->reason();
            engine::EngineLog::LogWarning("http:" + url + " 请求失败," + error + "!");
            ++DownIndex;
            onend(error, nullptr);
        } else {
            onend(std::nullopt, http->bytes());
        }
        return false;
    });
}

void StartInit::LoadOrDowningABServerInfo(std::function<void()> onend,
                                          std::function<void(const std::string&, std::function<void()>)> onDownErrorRepate) {
    std::optional<std::vector<uint8_t>> bytes;
    const std::string local = ResourcesPath::LocalBasePath() + loginURL_FileName;
    try {
        if (FileSys::Exists(local)) bytes = FileSys::ReadAllBytes(local);
    } catch (...) {
        Log::Exception(std::current_exception());
        // A local file that cannot be read counts as no local file, so the copy among the
        // streaming assets is tried next.
        bytes.reset();
    }
    if (!bytes) bytes = StreamingAssetLoad::GetFileBytes(loginURL_FileName);
    std::string url;
    if (!bytes) {
        Log::Error("Find LoginURL.txt error!");
        url = UpdateConfig::LoginURL();
    } else if (std::optional<std::string> line = ReadText(*bytes); !line || line->empty()) {
        Log::Error("LoginURL is null!");
        url = UpdateConfig::LoginURL();
    } else if (*line != "NO" && !IsWebAddress(*line)) {
        Log::Error("LoginURL is not an http or https address, the default is used");
        url = UpdateConfig::LoginURL();
    } else {
        // Either a checked web address or the word "NO", which is let through above because it
        // switches the download off below.
        url = std::move(*line);
    }
    if (url.empty()) {
        Log::Error("string.IsNullOrEmpty LoginURL is null!");
        // Skipping the download still counts as finishing: onend runs at once, and InitABServer
        // goes on to load the defaults.
        if (onend) onend();
        return;
    }
    if (url == "NO") {
        Log::Error("loginURL == NO");
        if (onend) onend();
        return;
    }
    // It has to be made as a shared pointer because Attempt calls shared_from_this. The address
    // and both callbacks are set before Attempt, since a download that cannot start fails inside
    // that call.
    auto down = std::make_shared<ServerInfoDownload>();
    down->url = std::move(url);
    down->onend = std::move(onend);
    down->onError = std::move(onDownErrorRepate);
    down->Attempt();
}

void StartInit::LoadOrDowningABServerInfo(std::function<void()> onend) {
    CallHook(onABServerInfoBegin);
    // The answer may come after the component is gone, so the callback holds a handle and checks
    // it instead of using this. In that case the retry is dropped and no box is shown.
    engine::Handle<StartInit> self(this);
    LoadOrDowningABServerInfo(std::move(onend), [self](const std::string& error, std::function<void()> retry) {
        StartInit* si = self.get();
        if (!si) return;
        CallHook(si->onABServerInfoError, error);
        auto info = Info();
        // The collected errors, one a try, then the address: one line for the user.
        std::vector<std::string> lines;
        for (std::string_view rest = error; !rest.empty();) {
            const size_t end = rest.find('\n');
            if (const std::string_view part = rest.substr(0, end); !part.empty()) lines.emplace_back(part);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        std::string reason = "the server info could not be downloaded";
        if (lines.size() >= 2)
            reason += rt::Format(" from {0} ({1} tries): {2}", lines.back(), int32_t(lines.size() - 1),
                                 lines[lines.size() - 2]);
        else if (!lines.empty())
            reason += ": " + lines.front();
        Log::Error("StartInit: " + reason);
        StartWatch::SetReason(reason);
        // The retry returns nothing, so Show wraps it into a function that returns true: each
        // press closes the box and starts a new round of attempts.
        si->dialog->Show(info->errorTitle, info->errorContent, info->errorBtn, std::move(retry));
    });
}

void StartInit::InitDefaultABServer() { ABServerInfo::LoadDefault(static_cast<int32_t>(SystemLanguageConfig::lang)); }

namespace {
void SwitchLangSR(const engine::Handle<StateRoot>& sr, int index) {
    StateRoot* s = sr.get();
    // A scene without this state root is accepted, and a state that is already current is not set
    // again.
    if (s && s->StateIndex != index) s->SetCurrentState(index, false);
}
}  // namespace

rt::Routine StartInit::InitABServer() {
    // The flag is shared because the callback may run before the loop starts, when no download is
    // wanted, or many frames later.
    auto done = std::make_shared<bool>(false);
    LoadOrDowningABServerInfo([done] { *done = true; });
    while (!*done) co_yield nullptr;
    InitDefaultABServer();
    auto info = Info();
    // The server may replace the language only when SystemLanguageConfig::Load found none (hasLang
    // is false). A value of -1 means no replacement. A number without a language name is logged
    // and ignored before it can be cast and set.
    if (!hasLang && info->replaceSystemLanguage != -1 &&
        !engine::SystemLanguageName(static_cast<engine::SystemLanguage>(info->replaceSystemLanguage))) {
        Log::Error("replaceSystemLanguage:{0} is no language, ignored", info->replaceSystemLanguage);
    } else if (!hasLang && info->replaceSystemLanguage != -1 &&
               info->replaceSystemLanguage != static_cast<int32_t>(SystemLanguageConfig::lang)) {
        const auto language = static_cast<engine::SystemLanguage>(info->replaceSystemLanguage);
        SystemLanguageConfig::SetSystemLanguage(language, false);
        // The defaults are loaded for one language, so they are loaded again after the switch. The
        // order matters: SetSystemLanguage has to come before this call.
        InitDefaultABServer();
        SwitchLangSR(langSR, LangFactory::GetIndex(language));
    }
    // Asks for the current info anew, because the language switch above may have loaded it a
    // second time. One entry reads "1 patch entry left out", three read "3 patch entries left
    // out", each followed by its text.
    if (const auto& skipped = Info()->skippedPatches; !skipped.empty()) {
        std::string text = rt::Format("updates skipped for a bad server info: {0} patch entr{1} left out",
                                      int32_t(skipped.size()), skipped.size() == 1 ? "y" : "ies");
        for (const std::string& s : skipped) text += "; " + s;
        StartWatch::Notice(text);
    }
    CallHook(onABServerInfoDownDone);
}

// Returns as soon as the box is up; onend runs when the button is pressed. A routine that must
// wait for the player sets a shared flag in onend and yields until it is set.
void StartInit::DoError(std::function<void()> onend) {
    Log::Error("UpdateVersion Failure");
    auto info = Info();
    dialog->Show(info->errorTitle, info->errorContent, info->errorBtn, std::move(onend));
}

void StartInit::DoError(const std::string& reason, std::function<void()> onend) {
    Log::Error("UpdateVersion Failure: " + reason);
    StartWatch::SetReason(reason);
    auto info = Info();
    dialog->Show(info->errorTitle, info->errorContent, info->errorBtn, std::move(onend));
}

std::shared_ptr<VersionUpdate> StartInit::CreateVersionUpdate(const std::string& channel) {
    // A factory that has been set takes precedence over the asset type. What it returns may be
    // null and it may throw; the create function in BeginCheckUpate handles both.
    if (create_version_update) return create_version_update(channel);
    if (Info()->assetType == ABServerInfo::AssetType::Smart) return VersionUpdate::Create<VersionUpdate_Smart>(channel);
    return VersionUpdate::Create<VersionUpdate_Pack>(channel);
}

// Loops until a module with the expected MD5 lies at local_dll_file, then loads it and reads its
// isContinue field. Each failure goes back to the top, where the server info and any kept file are
// looked at again. The only way out without a module is an empty update_dll_url.
rt::Routine StartInit::LoadUpdateModule() {
    moduleStopped_ = false;
    int md5Failures = 0;
    std::string file;
    for (;;) {
        // Read anew on each turn, because the bad-MD5 branch below runs InitABServer again and may
        // change the address and the MD5.
        auto info = Info();
        if (info->update_dll_url.empty()) {
            // Without a module address the whole module folder goes, so no module from an earlier
            // run is left behind.
            Quietly([] { FileSys::DeleteDirectory(UpdateConfig::local_update_dll(), true); });
            co_return;
        }
        if (!IsMd5Text(info->update_dll_md5)) {
            // The MD5 names a file: anything but 32 hexadecimal digits could
            // reach outside the module folder. No module is loaded; the
            // button fetches the server info again and checks anew.
            Log::Error("update_dll_md5:{0} is not 32 hexadecimal digits, no update module is loaded",
                       info->update_dll_md5);
            // Shared with the button's function, which the dialog keeps and which may outlive this
            // turn of the loop.
            auto pressed = std::make_shared<bool>(false);
            DoError("update_dll_md5 \"" + info->update_dll_md5 + "\" is not 32 hexadecimal digits",
                    [pressed] { *pressed = true; });
            while (!*pressed) co_yield nullptr;
            co_yield InitABServer();
            continue;
        }
        // The server info may give the digits in upper case, while the comparisons with the
        // computed MD5 below are exact.
        const std::string expected = Lower(info->update_dll_md5);
        file = UpdateConfig::local_dll_file();
        if (FileSys::Exists(file)) {
            // A module kept from an earlier run is checked again before it runs.
            std::optional<std::string> kept = Md5::GetFileMd5(file);
            if (kept && *kept == expected) break;
            Log::Error("md5码检验出错!s:{0} l:{1},重新下载!", info->update_dll_md5, kept.value_or(""));
        }
        // The folder is emptied before it is made again for the new file, so a module with another
        // MD5 does not stay beside it. Swapping these two steps would delete the folder the file
        // is to be moved into.
        Quietly([] { FileSys::DeleteDirectory(UpdateConfig::local_update_dll(), true); });
        CreateFolderOf(file);
        // The download goes to a temporary path and is moved to its final name only after its MD5
        // matched, so an interrupted or damaged download never appears under the module's name.
        // The name comes from a hash of the final path, so the same module gets the same temporary
        // file.
        const std::string temp = Utility::GetUpdateTempPath(std::to_string(KVString::GetHashCode(file)));
        CreateFolderOf(temp);
        HttpDownRef http = HttpFactory::Down(info->update_dll_url, temp, 0, false);
        while (http && !http->isDone()) co_yield nullptr;
        // A download that could not be created is treated as one that failed, so the player gets
        // the same box.
        std::optional<std::string> error = http ? http->error() : std::optional<std::string>("no download");
        if (error) {
            const std::string why = http ? http->reason() : *error;
            Quietly([&] { FileSys::Delete(temp); });
            Log::Error("local_update_dll:{0} error:{1}", info->update_dll_url, *error);
            auto pressed = std::make_shared<bool>(false);
            DoError("the update module " + info->update_dll_url + " could not be downloaded: " + why,
                    [pressed] { *pressed = true; });
            while (!*pressed) co_yield nullptr;
            continue;
        }
        std::optional<std::string> got = Md5::GetFileMd5(temp);
        if (!got || *got != expected) {
            Log::Error("md5码检验出错!s:{0} l:{1},重新下载!", info->update_dll_md5, got.value_or(""));
            Quietly([&] { FileSys::Delete(temp); });
            // The first two mismatches download again without asking. The third sets the count
            // back to 0 and waits for the button, after which three more downloads are allowed.
            if (++md5Failures >= kModuleMd5Tries) {
                md5Failures = 0;
                auto pressed = std::make_shared<bool>(false);
                DoError(rt::Format("the update module's MD5 is {0}, the server info says {1} ({2} downloads)",
                                   got.value_or("(unreadable)"), expected, kModuleMd5Tries),
                        [pressed] { *pressed = true; });
                while (!*pressed) co_yield nullptr;
            }
            continue;
        }
        if (!Quietly([&] { FileSys::Move(temp, file); })) {
            // The checked module could not be put in place: as a failed download.
            Quietly([&] { FileSys::Delete(temp); });
            auto pressed = std::make_shared<bool>(false);
            DoError("the checked update module could not be moved to " + file,
                    [pressed] { *pressed = true; });
            while (!*pressed) co_yield nullptr;
            continue;
        }
        // Only the module's own temporary file went (moved): a partial patch
        // download in the update folder stays for its resume.
        break;
    }
    rt::Ref<rt::Stream> stream;
    Quietly([&] { stream = FileSys::ReadFile(file); });
    // Cleared before the load, so that the failure read afterwards can only come from this module.
    zel::hotMgr::ClearFailure();
    if (rt::Routine load = loadUpdateModule ? loadUpdateModule(stream)
                                            : zel::hotMgr::Init(zel::hotMgr::StreamList{stream});
        load.Valid()) {
        // Gives up this routine's own reference before waiting, so the stream is not held here for
        // the whole load.
        stream = nullptr;
        co_yield std::move(load);
    }
    if (const auto& failure = zel::hotMgr::LastFailure(); failure && failure->refused) {
        // Refused at every start otherwise: deleted, so the next start fetches it again.
        stream = nullptr;
        // The stream is released first because some platforms do not delete a file that is still
        // open. Only a refused module is deleted; after another kind of failure the file stays.
        Quietly([&] { FileSys::Delete(file); });
        const std::string text = "the update module " + file + " was refused (" + failure->reason +
                                 "), deleted; the next start fetches it again";
        Log::Error("StartInit: " + text);
        StartWatch::Notice(text);
    }
    const rt::Type* type = nullptr;
    if (zel::IL::Help::TryGetTypeByFullName("hot.HotUpdate", type) && type) {
        const rt::FieldInfo* field = type->GetField("isContinue");
        if (field && field->IsStatic()) {
            try {
                rt::Object value = field->GetValue({});
                // Only a static bool that is false stops the start-up. A missing type or field, a
                // field that is not static, a value of another type or a read that throws lets it
                // go on.
                if (value.Is<bool>() && !value.As<bool>()) moduleStopped_ = true;
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
    }
}

rt::Routine StartInit::BeginCheckUpate() {
    StartWatch::EnterStage(StartStage::UpdateModule);
    co_yield LoadUpdateModule();
    // BeginStart tests the same flag after this routine ends and enters the stopped stage there.
    if (moduleStopped_) co_return;

    StartWatch::EnterStage(StartStage::ResourceUpdate);
    auto check = std::make_shared<UIResourcesCheck>(*this);
    engine::Handle<StartInit> self(this);
    // The task, for its own create function (which it owns, so it is alive
    // whenever that runs).
    auto owner = std::make_shared<DTATask*>(nullptr);
    // The create function reaches the task through owner, a plain pointer filled in before Begin.
    // A shared pointer to the task would make a cycle, since the task owns this function, and
    // neither would be released.
    auto task = std::make_shared<DTATask>(
        [self, check, owner]() -> std::shared_ptr<ASyncOperation> {
            StartInit* si = self.get();
            if (!si) return nullptr;
            std::shared_ptr<VersionUpdate> vu;
            try {
                vu = si->CreateVersionUpdate(ProgramConfig::Default().packType);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
            // No updater is a failed attempt: the retry box asks for the next
            // one (the task would otherwise wait for a retry nobody can ask).
            if (!vu && *owner) {
                Log::Error("StartInit: no resource updater was made");
                // Runs only once owner is filled. Null is still returned below, and the retry box
                // is what brings about the next attempt.
                check->OnRepeatTask(**owner);
            }
            return vu;
        },
        [check](ASyncOperation& op) {
            if (auto* vu = dynamic_cast<VersionUpdate*>(&op)) check->OnShowUI(*vu);
        },
        [check, self](DTATask& t, const std::string& error) {
            Log::Error("UpdateVersion Failure: " + error);
            // The reason is set before the box is brought up, so that it is in place for this
            // failure. The hook comes last, after the retry has been offered.
            StartWatch::SetReason(error);
            check->OnRepeatTask(t);
            if (StartInit* si = self.get()) CallHook(si->onVersioError, error);
        });
    *owner = task.get();
    // Stepped by hand, one step a frame; the values the task yields are not looked at.
    rt::Routine run = task->Begin();
    while (run.MoveNext()) co_yield nullptr;
}

void StartInit::ShowEnter(float p) { UpdateSliderAndText(StartText(Info()->enterContent, p), p); }

rt::Routine StartInit::BeginStart() {
    StartWatch::EnterStage(StartStage::WaitSDK);
    while (!isRealSDKCreateEnd) co_yield nullptr;

    StartWatch::EnterStage(StartStage::Language);
    // Has to come before the server info: hasLang decides whether the server's replacement
    // language may apply, and the current language selects which defaults are loaded.
    hasLang = SystemLanguageConfig::Load();
    if (hasLang) SwitchLangSR(langSR, LangFactory::GetIndex(SystemLanguageConfig::lang));

    StartWatch::EnterStage(StartStage::ServerInfo);
    co_yield InitABServer();
    // Set after the server info, which decides it, and read below to choose whether the pack store
    // is started.
    AssetManager::isMicroend = Info()->currentCanUseMicroend();

    co_yield BeginCheckUpate();
    if (moduleStopped_) {
        StartWatch::EnterStage(StartStage::StoppedByModule);
        co_return;
    }

    if (AssetManager::isMicroend) {
        StartWatch::EnterStage(StartStage::Microend);
        if (StartSlots::initMicroend) {
            if (rt::Routine store = StartSlots::initMicroend(); store.Valid()) co_yield std::move(store);
        } else {
            Log::Error("StartInit: no on-demand pack store in this build, start-up waits for it");
            for (;;) co_yield nullptr;
        }
    }

    CallHook(onVersionDone);
    Log::Warning("资源检测完成!");
    // Here and in the steps below, the yield after the text gives the loading screen a frame to
    // show it before the next step blocks the main thread.
    ShowEnter(0.2f);
    co_yield nullptr;

    StartWatch::EnterStage(StartStage::AssetTables);
    try {
        // A missing table is as unreadable as a damaged one.
        if (!ResourcesPack::FindBaseStream("allassets")) throw std::runtime_error("allassets stream == null");
        ABManager::Initialize();
    } catch (...) {
        Log::Exception(std::current_exception());
        // The saved server info is removed so that the next start does not find this copy. The
        // sequence ends here, on the failed stage, without loading the main scene.
        Quietly([] { FileSys::Delete(ABServerInfo::save_file()); });
        StartWatch::EnterStage(StartStage::AssetTablesFailed);
        co_return;
    }
    // The tables are read here step by step; App::Init does not read them again.
    StartupResources::MarkStarted();
    ShowEnter(0.3f);
    co_yield nullptr;

    StartWatch::EnterStage(StartStage::SpriteTables);
    ShowEnter(0.4f);
    SpritesLoad::Init();
    co_yield nullptr;

    StartWatch::EnterStage(StartStage::DeviceInfo);
    ShowEnter(0.5f);
    DeviceInfo::Init();
    co_yield nullptr;

    StartWatch::EnterStage(StartStage::SceneLoad);
    ShowEnter(0.6f);
    const float loadStart = TimeReal::realtimeSinceStartup();
    // The empty callbacks mean that nobody waits for these loads to report. The loops below watch
    // for their outcome instead: App, then its UI system, then the login panel.
    ShaderLoad::LoadAllShader([] {});
    if (StartSlots::fontWordSpacingInit) {
        StartSlots::fontWordSpacingInit([] {});
    } else {
        Log::Warning("StartInit: no font spacing table in this build");
    }
    RALoad::LoadScene(mainScenePath, [] {});
    auto sceneProgress = [this, loadStart] {
        // An estimate from elapsed time, not the measured load: the bar starts at 0.6 and gains
        // 0.2 a second, so it shows 0.8 after one second and stays at 1.0 from two seconds on.
        const float p = std::min(0.6f + 0.2f * (TimeReal::realtimeSinceStartup() - loadStart), 1.0f);
        ShowEnter(p);
    };

    StartWatch::EnterStage(StartStage::WaitApp);
    while (!App::my()) {
        sceneProgress();
        co_yield nullptr;
    }
    StartWatch::EnterStage(StartStage::WaitUI);
    // App is tested again on each turn, because uiSystem may only be asked of one that exists.
    while (!App::my() || !App::my()->uiSystem()) {
        sceneProgress();
        co_yield nullptr;
    }
    StartWatch::EnterStage(StartStage::WaitLoginPanel);
    auto panel = [] {
        // An optional with three outcomes: no value, false and true. A slot that is not set gives
        // no value. The first loop below tests only whether there is a value and keeps the bar
        // moving; the second waits, without touching the bar, until that value is true.
        return StartSlots::uiPanelVisible ? StartSlots::uiPanelVisible("UILoginPanel") : std::optional<bool>();
    };
    while (!panel()) {
        sceneProgress();
        co_yield nullptr;
    }
    while (panel() != std::optional<bool>(true)) co_yield nullptr;

    // An unset slot gives 0, which falls below the limit of 1080, so the resolution is left alone.
    const int height = StartSlots::screenInfoHeight ? StartSlots::screenInfoHeight() : 0;
    StartWatch::EnterStage(StartStage::Done);
    // The component goes with its scene object, so what follows uses only the local height and the
    // static slots. Any use of a member belongs before this line.
    engine::Object::Destroy(sceneObject());
    if (height >= 1080 && StartSlots::screenInfoSetResolution) StartSlots::screenInfoSetResolution(0.8f);
}

}  // namespace BF
