/*
 * Maps resource names to where their bytes lie: a loose file under the local root, a range inside
 * a pack, or still on the server. Init fills this index from the file lists, moves records onto
 * identical archive copies, then fetches what is still missing. The callback form of Find answers
 * local and packed files at once and starts or joins a download for the rest. A download is
 * checked, unpacked in the background if needed, moved into place and recorded before its waiters
 * are answered. Repeated failures queue their retries behind one network dialog shared by all
 * stores.
 */
#include "resources/packs/MicroendPack.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/lang/KVString.h"
#include "core/lang/Lang.h"
#include "core/log/Log.h"
#include "core/threads/MagicThread.h"
#include "core/timers/MainTimer.h"
#include "core/util/UtilityFile.h"
#include "device/Network.h"
#include "engine/gui/GUI.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/web/WebRequest.h"
#include "resources/packs/PackBuilder.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/VersionCheckInfo.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/Number.h"

namespace BF {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// [SECTION] The network dialog, shared by every store

namespace {

// The immediate-mode fallback box: a label and a button, redrawn every GUI pass.
class NetCheckGUI final : public engine::Behaviour {
public:
    std::string title, message, ok;
    MicroendPack::Action onOk;

    void OnGUI() override {
        const float w = float(engine::Screen::width()), h = float(engine::Screen::height());
        engine::GUI::Label(MicroendPack::ToScenePoint(0, 0, 300, 50, w, h), title + " " + message);
        if (engine::GUI::Button(MicroendPack::ToScenePoint(0, 100, 200, 50, w, h), ok)) {
            // The action is moved to a local first: destroying the scene object also ends this
            // component, and with the member emptied a further GUI pass could not run the same
            // action twice.
            MicroendPack::Action action = std::move(onOk);
            onOk = nullptr;
            engine::Object::Destroy(sceneObject());
            if (action) action();
        }
    }
};

// One instance serves the whole process. The three flags say which form carries the dialog, while
// onNetSucce can hold many retries, since failed downloads share one dialog.
struct NetDialog {
    uint64_t generation = 0;  // a new value with each reset: older watchers stop
    bool watching = false;
    bool s_gui_show = false;
    bool dialogBase = false;  // the dialog service's box is up
    bool sdDialog = false;    // the start scene's box is up
    engine::Handle<engine::SceneObject> gui;
    std::vector<MicroendPack::Action> onNetSucce;
};

// A function-local static is built on first use, so code that runs during static initialisation
// can already reach it.
NetDialog& Net() {
    static NetDialog d;
    return d;
}

// Builds the fallback box on its own scene object, marked to outlive scene changes so that a retry
// waiting on it is not lost with the scene. The engine owns the returned pointer; callers that
// need to know later whether the box still exists keep it in a Handle.
engine::SceneObject* ShowGui(const std::string& title, const std::string& message, const std::string& ok,
                             MicroendPack::Action onOk) {
    engine::SceneObject* go = engine::SceneObject::Create("netcheckgui");
    engine::Object::DontDestroyOnLoad(go);
    auto* box = go->AddComponent<NetCheckGUI>();
    box->title = title;
    box->message = message;
    box->ok = ok;
    box->onOk = std::move(onOk);
    return go;
}

// False means this form did not take the dialog, and the caller goes on to the next one. An empty
// slot, a slot that declines and a slot that throws are treated alike.
bool TryDialog(const MicroendPack::DialogSlot& slot, MicroendPack::DialogUse use, const std::string& title,
               const std::string& message, const std::string& ok, MicroendPack::Action onOk) {
    if (!slot) return false;
    try {
        return slot(use, title, message, ok, std::move(onOk));
    } catch (const std::exception& e) {
        Log::Exception(e);
        return false;
    } catch (...) {
        Log::Error("MicroendPack: the dialog slot threw");
        return false;
    }
}

// Stops exceptions here so that one failing retry does not keep the remaining ones in the same
// batch from running.
void Call(const MicroendPack::Action& action) {
    try {
        if (action) action();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("MicroendPack: a callback threw");
    }
}

// Returns the default both when the key is missing and when its text does not parse. The parse
// writes to a separate variable, so nothing it leaves there after a failure reaches the caller.
bool CustomBool(const char* key, bool def) {
    auto v = ABServerInfo::current()->GetCustom(key);
    bool b = def;
    if (v && rt::TryParseBool(*v, b)) return b;
    return def;
}

// Uses the overload with an error code, so a missing or locked file is silently left as it is.
// Cleanup paths and catch blocks rely on this not raising a file system error.
void DeleteFile(const std::string& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace

namespace {

// Asks a form whether its dialog is still up; a probe that throws counts as gone.
bool StillUp(const std::function<bool(MicroendPack::DialogUse)>& probe, MicroendPack::DialogUse use) {
    // With no probe there is no way to see the dialog close from outside, so it counts as up and
    // only its button ends it.
    if (!probe) return true;
    try {
        return probe(use);
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("MicroendPack: the dialog probe threw");
    }
    return false;
}

// Runs each frame while the network dialog is up; once it is gone with
// retries still queued (no button ran them), runs them.
rt::Routine WatchNetDialog(uint64_t generation) {
    for (;;) {
        NetDialog& d = Net();
        // Stepping happens over many frames, so the generation is compared each time. After a
        // reset this routine ends without touching the new state, which may already have its own
        // watcher.
        if (d.generation != generation) co_return;
        if (!MicroendPack::IsNetDialogShown()) break;
        co_yield nullptr;
    }
    NetDialog& d = Net();
    // Cleared before the retries run: one of them may fail at once and open a new dialog, and that
    // dialog needs a watcher of its own.
    d.watching = false;
    if (!d.onNetSucce.empty()) {
        Log::Warning("MicroendPack: the network dialog went without its button; {0} downloads try again",
                     int64_t(d.onNetSucce.size()));
        MicroendPack::OnNetSucce();
    }
}

// Starts at most one watcher. If the button's retries put up a new dialog before the next poll,
// the running watcher simply carries on with that one.
void WatchNetDialog() {
    NetDialog& d = Net();
    if (d.watching) return;
    if (!MagicThread::Instance()) {
        Log::Warning(
            "MicroendPack: no thread hopper, a network dialog closed without its button is not seen");
        return;
    }
    d.watching = true;
    MagicThread::StartForeground(WatchNetDialog(d.generation));
}

}  // namespace

// More than a query: it also drops flags whose dialog has gone. The fallback box is judged by its
// handle, the other two by asking their probe slots.
bool MicroendPack::IsNetDialogShown() {
    NetDialog& d = Net();
    // A form whose dialog went from outside (a scene tear-down, a cancel, a
    // close) no longer waits.
    if (d.s_gui_show && !d.gui) d.s_gui_show = false;
    if (d.dialogBase && !StillUp(Slots::serviceDialogShown, DialogUse::NetCheck)) d.dialogBase = false;
    if (d.sdDialog && !StillUp(Slots::startDialogShown, DialogUse::NetCheck)) d.sdDialog = false;
    return d.s_gui_show || d.dialogBase || d.sdDialog;
}

size_t MicroendPack::NetCheckQueued() {
    return Net().onNetSucce.size();
}

// Drops queued retries without running them and removes the fallback box. The generation is
// carried over and raised, for example from 3 to 4, so a watcher started under 3 stops at its next
// step while a new dialog can start another.
void MicroendPack::ResetNetCheck() {
    NetDialog& d = Net();
    if (auto* go = d.gui.get()) engine::Object::DestroyImmediate(go);
    const uint64_t generation = d.generation + 1;
    d = NetDialog{};
    d.generation = generation;
}

void MicroendPack::BeginNetCheck(const std::string& title, const std::string& message, const std::string& ok,
                                 Action netsucce) {
    NetDialog& d = Net();
    // Queued before the check for an open dialog, so a failure that arrives while one is up joins
    // it. Three failed downloads thus show one dialog, and one press retries all three.
    d.onNetSucce.push_back(std::move(netsucce));
    if (IsNetDialogShown()) return;
    // The forms are tried in a fixed order: the service's dialog, the start scene's, then the
    // immediate-mode box. A flag is set only after its form has accepted.
    if (TryDialog(Slots::serviceDialog, DialogUse::NetCheck, title, message, ok, [] { OnNetSucce(); })) {
        d.dialogBase = true;
    } else if (TryDialog(Slots::startDialog, DialogUse::NetCheck, title, message, ok, [] {
                   // OnNetSucce does not clear this flag itself. Left set, its loop could still
                   // see a dialog up and would run none of the queued retries.
                   Net().sdDialog = false;
                   OnNetSucce();
               })) {
        d.sdDialog = true;
    } else {
        d.s_gui_show = true;
        d.gui = ShowGui(title, message, ok, [] { OnNetSucce(); });
    }
    WatchNetDialog();
}

void MicroendPack::BeginNetCheck(Action netsucce) {
    BeginNetCheck(Lang::To("资源更新"), Lang::To("资源下载失败，请检查网络之后重试"), Lang::To("确定"),
                  std::move(netsucce));
}

// Runs the queued retries, whether the button was pressed or the watcher found the dialog gone.
// The flags are cleared first so that a retry which fails straight away can open a fresh dialog.
void MicroendPack::OnNetSucce() {
    NetDialog& d = Net();
    d.s_gui_show = false;
    d.dialogBase = false;
    d.gui.reset();
    // Actions queued meanwhile run in the same pass, unless one of them put
    // a new dialog up: what it queued then waits for that dialog.
    while (!d.onNetSucce.empty() && !IsNetDialogShown()) {
        // The batch is moved out before it runs, because a retry may push a new action and would
        // otherwise change the vector being walked.
        std::vector<Action> run = std::move(d.onNetSucce);
        d.onNetSucce.clear();
        for (auto& a : run) Call(a);
    }
}

// Shows a one-button message, trying the start scene's dialog before the service's, the reverse of
// BeginNetCheck. Each attempt gets its own copy of onOk, so a slot that consumed it and then
// declined leaves the next form a usable one.
void MicroendPack::ShowBox(const std::string& title, const std::string& message, const std::string& ok,
                           Action onOk) {
    if (TryDialog(Slots::startDialog, DialogUse::Box, title, message, ok, onOk)) return;
    if (TryDialog(Slots::serviceDialog, DialogUse::Box, title, message, ok, onOk)) return;
    ShowGui(title, message, ok, std::move(onOk));
}

// Shows a box and yields each frame until it is answered. The texts are taken by value because the
// routine runs on after the caller's strings may be gone. A box that disappears without a press
// also ends the wait, so the caller cannot hang on it.
rt::Routine MicroendPack::AskBox(std::string title, std::string message, std::string ok) {
    // Shared with the button's callback, which may outlive this routine if the routine is dropped
    // while the box is still up.
    auto pressed = std::make_shared<bool>(false);
    Action onOk = [pressed] { *pressed = true; };
    // Whether the box is still up, through the form that showed it.
    std::function<bool()> up;
    // The form that accepts the box also decides how its presence is tested later, since each has
    // its own probe.
    if (TryDialog(Slots::startDialog, DialogUse::Box, title, message, ok, onOk)) {
        up = [] { return StillUp(Slots::startDialogShown, DialogUse::Box); };
    } else if (TryDialog(Slots::serviceDialog, DialogUse::Box, title, message, ok, onOk)) {
        up = [] { return StillUp(Slots::serviceDialogShown, DialogUse::Box); };
    } else {
        engine::Handle<engine::SceneObject> gui(ShowGui(title, message, ok, onOk));
        up = [gui] { return gui.get() != nullptr; };
    }
    // The press is tested before the presence, so a box closed by its own button is not logged as
    // lost.
    while (!*pressed) {
        if (!up()) {
            Log::Warning("MicroendPack: the box \"{0}\" went without its button; taken as \"{1}\"", title,
                         ok);
            break;
        }
        co_yield nullptr;
    }
}

// Turns an offset from the screen centre into a rectangle with its top left corner. On a 1920 by
// 1080 screen, offset (0, 100) with size 200 by 50 gives x = 960 - 100 = 860 and y = 540 + 100 -
// 25 = 615.
engine::Rect MicroendPack::ToScenePoint(float center_x, float center_y, float size_x, float size_y,
                                        float width, float height) {
    return engine::Rect(width * 0.5f + center_x - size_x * 0.5f, height * 0.5f + center_y - size_y * 0.5f,
                        size_x, size_y);
}

// ---------------------------------------------------------------------------
// [SECTION] Records

namespace {
// root + name in one allocation (lookups answer paths often).
std::string Join(const std::string& root, const std::string& name) {
    std::string out;
    out.reserve(root.size() + name.size());
    out.append(root).append(name);
    return out;
}
}  // namespace

// For a local or server record this is the path under the local root, so for a server record it
// names where the file will be, not a file that exists. An archive record without a location
// yields nothing, with offset and length left at zero.
std::optional<std::string> MicroendPack::Res::GetDiskFile(const std::string& localRoot,
                                                          const std::string& name, int32_t& offset,
                                                          int32_t& length) const {
    offset = length = 0;
    switch (type) {
        case Type::Archive:
            if (const auto* loc = std::get_if<detail::Res>(&res)) {
                offset = loc->offset;
                length = loc->size;
                return loc->pag;
            }
            return std::nullopt;
        case Type::Local:
        case Type::Server:
            length = size;
            return Join(localRoot, name);
    }
    return std::nullopt;
}

// A local file that cannot be opened is logged and gives an empty reference, the same result as a
// server record. Callers test the reference instead of catching exceptions.
rt::Ref<rt::Stream> MicroendPack::Res::GetStream(const std::string& localRoot,
                                                 const std::string& name) const {
    switch (type) {
        case Type::Local:
            try {
                return rt::FileStream::OpenRead(localRoot + name);
            } catch (const std::exception& e) {
                Log::Exception(e);
                return {};
            }
        case Type::Archive:
            if (const auto* loc = std::get_if<detail::Res>(&res)) return loc->GetStream();
            return {};
        case Type::Server:
            return {};
    }
    return {};
}

// ---------------------------------------------------------------------------
// [SECTION] Construction and lookups

MicroendPack::MicroendPack()
    : currentList_(std::make_shared<FileList>()),
      decompress_bytes(kDecompressBytes),
      decompress_lock_(std::make_shared<std::mutex>()) {}

// A nonzero timerId_ means that a save is still pending. Errors derived from std::exception are
// logged here, because an exception leaving a destructor would end the process.
MicroendPack::~MicroendPack() {
    // A pending save goes out now, so the files fetched last are known next run.
    // The timer itself is left alone (it holds only a weak reference and
    // finds no store): the store may go after the timers at process exit.
    if (timerId_ != 0) {
        timerId_ = 0;
        try {
            SaveFileListNow();
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
}

// Names are appended to both roots without adding a separator, so the roots have to bring their
// own. The cached view path still starts with the old root, hence the flag is dropped.
void MicroendPack::SetRoots(std::string localRoot, std::string serverRoot) {
    localRoot_ = std::move(localRoot);
    serverRoot_ = std::move(serverRoot);
    viewHasRoot_ = false;
    fileListFile = localRoot_ + FileCache::current_filelist;
}

// Adds a name or replaces its record; names that fail the path check are refused, since they
// become paths under the local root.
void MicroendPack::SetRecord(const std::string& name, Type type, FileList::InfoRef info) {
    if (!IsSafeResourcePath(name)) {
        Log::Error("MicroendPack: name \"{0}\" would leave the store, refused!", name);
        return;
    }
    // A known name gets a new record object instead of an edit of the old one. A download still
    // running holds the old object, and ChangeRecord then sees that it no longer belongs to the
    // entry.
    auto record = std::make_shared<Res>();
    record->type = type;
    record->size = info ? info->size : 0;
    record->info = std::move(info);
    Entry* entry = Lookup(name);
    if (!entry) {
        // The entry is inserted first and looked up again, because the index stores pointers to
        // the entry and its key inside ResList. Those addresses have to stay put as long as the
        // index refers to them.
        ResList.Add(name, Entry{});
        auto [key, added] = ResList.FindKeyed(name);
        entry = added;
        entry->key = key;
        IndexAdd(TextHash{}(name), entry);
    }
    entry->record = std::move(record);
    SyncEntry(*entry);
}

// Adds to an open-addressing table with linear probing. It does not look for duplicates, so the
// caller must have found the name absent. The entry is already in ResList, so Count includes it.
void MicroendPack::IndexAdd(size_t hash, Entry* entry) {
    // Keeps the table at most half full, which leaves Lookup an empty slot to stop at. With 64
    // slots the 32nd name gives 2 * 33 = 66 and doubles the table to 128; the first name of all
    // creates 64.
    if (2 * (ResList.Count() + 1) > index_.size()) {
        std::vector<Slot> old(std::max<size_t>(64, 2 * index_.size()));
        // Until this swap "old" is the new, larger table; afterwards it holds the previous slots.
        // Sizes stay powers of two, so a mask can stand in for a modulo.
        old.swap(index_);
        const size_t mask = index_.size() - 1;
        for (const Slot& s : old) {
            if (!s.entry) continue;
            // The hash kept in the slot is reused, so growing does not read the names again.
            size_t i = s.hash & mask;
            while (index_[i].entry) i = (i + 1) & mask;
            index_[i] = s;
        }
    }
    const size_t mask = index_.size() - 1;
    size_t i = hash & mask;
    while (index_[i].entry) i = (i + 1) & mask;
    index_[i] = Slot{hash, entry};
}

// Copies what lookups need from the record into the entry. It has to run after each change of type
// or location, since FindView and DiskFileOf read only the entry. An archive record without a
// location keeps kNoPack and is answered as not found.
void MicroendPack::SyncEntry(Entry& entry) {
    const Res& record = *entry.record;
    entry.type = record.type;
    entry.size = record.size;
    entry.offset = 0;
    entry.pack = Entry::kNoPack;
    if (record.type != Type::Archive) return;
    const auto* loc = std::get_if<detail::Res>(&record.res);
    if (!loc) return;
    entry.size = loc->size;
    entry.offset = loc->offset;
    // A handful of packs: the last one matched is the likely one.
    for (size_t i = packPaths_.size(); i-- > 0;)
        if (packPaths_[i] == loc->pag) {
            entry.pack = uint32_t(i);
            return;
        }
    // Each pack path is stored once and entries refer to it by number. A number stays valid when
    // the vector grows and moves its strings, which a pointer would not.
    entry.pack = uint32_t(packPaths_.size());
    packPaths_.push_back(loc->pag);
}

// Changes a record in place. Without a location the old content of res stays, as when a finished
// download turns a server record into a local one.
void MicroendPack::ChangeRecord(std::string_view name, Res& record, Type type,
                                std::optional<detail::Res> location) {
    record.type = type;
    if (location) record.res = std::move(*location);
    // The entry is refreshed only if it still holds this very record. After Release or a replacing
    // SetRecord, the caller's record is updated but the index is not.
    if (Entry* entry = Lookup(name); entry && entry->record.get() == &record) SyncEntry(*entry);
}

const MicroendPack::Entry* MicroendPack::Lookup(std::string_view file) const {
    // An empty table must be caught here: its size of 0 would turn the mask into the largest
    // size_t and index out of range.
    if (index_.empty()) return nullptr;
    const size_t hash = TextHash{}(file);
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        if (!s.entry) return nullptr;
        // Hashes are compared first, so strings are normally compared just for the real match.
        // Slots are not removed singly, so the first empty one proves the name absent.
        if (s.hash == hash && *s.entry->key == file) return s.entry;
    }
}

// Gives the same kind of answer as Res::GetDiskFile, but from the entry's own fields and the
// shared pack paths, without reading the record.
std::optional<std::string> MicroendPack::DiskFileOf(const Entry& entry, std::string_view file,
                                                    int32_t& offset, int32_t& length) const {
    offset = length = 0;
    switch (entry.type) {
        case Type::Archive:
            if (entry.pack == Entry::kNoPack) return std::nullopt;
            offset = entry.offset;
            length = entry.size;
            return packPaths_[entry.pack];
        case Type::Local:
        case Type::Server: {
            length = entry.size;
            std::string out;
            out.reserve(localRoot_.size() + file.size());
            out.append(localRoot_).append(file);
            return out;
        }
    }
    return std::nullopt;
}

// The length comes from the record even when no stream can be given, as for a file still on the
// server. Callers have to test the stream, not the length.
rt::Ref<rt::Stream> MicroendPack::FindBaseStream(const std::string& file, int32_t& lenght) {
    lenght = 0;
    const Entry* e = Lookup(file);
    if (!e) return {};
    lenght = e->record->size;
    return e->record->GetStream(localRoot_, file);
}

// Only looks up and never starts a download. For a file still on the server the path returned is
// where it would be stored.
std::optional<std::string> MicroendPack::Find(const std::string& file, int32_t& offset, int32_t& lenght) {
    offset = lenght = 0;
    const Entry* e = Lookup(file);
    if (!e) return std::nullopt;
    return DiskFileOf(*e, file, offset, lenght);
}

// Answers without building a new string once the buffer is large enough. The view points into
// viewPath_, so it holds only until the next FindView call on this store.
std::optional<std::string_view> MicroendPack::FindView(std::string_view file, int32_t& offset,
                                                       int32_t& lenght) {
    offset = lenght = 0;
    // The entry alone answers: the record is not touched.
    const Entry* e = Lookup(file);
    if (!e) return std::nullopt;
    switch (e->type) {
        case Type::Archive:
            if (e->pack == Entry::kNoPack) return std::nullopt;
            offset = e->offset;
            lenght = e->size;
            viewPath_.assign(packPaths_[e->pack]);
            // The pack path has overwritten the store folder, so the next loose file must write
            // the root again.
            viewHasRoot_ = false;
            return std::string_view(viewPath_);
        case Type::Local:
        case Type::Server:
            lenght = e->size;
            // The store folder stays at the front between lookups.
            if (viewHasRoot_) {
                // Cuts the buffer back to the root and keeps it. With root "store/" and "a" looked
                // up before, "store/a" shrinks to "store/", and appending "b" gives "store/b".
                viewPath_.resize(localRoot_.size());
            } else {
                viewPath_.assign(localRoot_);
                viewHasRoot_ = true;
            }
            viewPath_.append(file);
            return std::string_view(viewPath_);
    }
    return std::nullopt;
}

// Local and packed files are answered before this returns, and so are unknown names, with no path.
// A server file is answered when its download ends, possibly many frames later, or at once if no
// download can be started.
void MicroendPack::Find(const std::string& file, const OnLoadEnd& onloadEnd) {
    const Entry* e = Lookup(file);
    if (!e) {
        if (onloadEnd) onloadEnd(std::nullopt, 0, 0);
        return;
    }
    if (e->type == Type::Server) {
        if (auto it = downing_.find(file); it != downing_.end()) {
            // Joins the running download: one writer per temporary file.
            if (onloadEnd) it->second->waiters.push_back(onloadEnd);
            return;
        }
        auto job = std::make_shared<Job>();
        job->name = file;
        job->res = e->record;
        if (onloadEnd) job->waiters.push_back(onloadEnd);
        // Registered before DownFile is called, because that may answer immediately, and Answer
        // removes the job from this map.
        downing_.emplace(file, job);
        DownFile(std::move(job), 0);
        return;
    }
    int32_t offset = 0, length = 0;
    auto path = DiskFileOf(*e, file, offset, length);
    if (onloadEnd) onloadEnd(path, offset, length);
}

// The index goes first, as it points into ResList. The flag tells running downloads to stop at
// their next poll and answer from the now empty index; Init clears it again.
void MicroendPack::Release() {
    index_.clear();
    ResList.Clear();
    packPaths_.clear();
    released_ = true;
}

bool MicroendPack::IsExistFile(const std::string& file) {
    return Lookup(file) != nullptr;
}

void MicroendPack::EachAllFile(const std::function<void(const std::string&)>& files) {
    if (!files) return;
    for (const std::string& k : ResList.Keys()) files(k);
}

FileList::InfoRef MicroendPack::GetFileInfo(const std::string& file) const {
    const Entry* e = Lookup(file);
    return e ? e->record->info : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Addresses

std::string MicroendPack::ToURL(const std::string& key, const FileList::Info& info) {
    // A custom hook, if set, replaces both address schemes below.
    if (toURL) return toURL(*this, key, info);
    const bool compressed = info.compress();
    // The version file keeps its plain name even when hashed addresses are on.
    if (!sIsUseHashCode || key == Archive::version_file)
        return compressed ? serverRoot_ + "zip/" + key : serverRoot_ + key;
    // The cast avoids a minus sign in the address: a hash of -1 becomes 4294967295, giving
    // "hc/4294967295" under the server root.
    const uint32_t h = uint32_t(KVString::GetHashCode(key));
    return compressed ? rt::Format("{0}hc/z/{1}", serverRoot_, h) : rt::Format("{0}hc/{1}", serverRoot_, h);
}

// ---------------------------------------------------------------------------
// [SECTION] Start-up

bool MicroendPack::isNotifyNetwork() const {
    // A device without a connection also counts here, since anything other than the local network
    // does.
    return !ABServerInfo::current()->isQuietUpdate &&
           device::Network::internetReachability() !=
               device::NetworkReachability::ReachableViaLocalAreaNetwork;
}

// Collects the records still on the server that start-up has to fetch and returns the bytes to
// transfer. Each name is parked in its record's res, where Init picks it up again.
int64_t MicroendPack::GetNeedFiles(std::vector<ResRef>& needs, bool isDownAll) {
    const bool needAllLanguage = CustomBool("IsNeedAllLanguage", true);
    std::string langPrefix, ownLangPrefix;
    if (!needAllLanguage) {
        langPrefix = "Data/Language/";
        const auto& lang = Lang::current();
        // The closing slash matters: with index 1, "Data/Language/1/" does not also match the
        // files of index 10. No current language counts as index 0.
        ownLangPrefix = rt::Format("{0}{1}/", langPrefix, lang ? lang->index() : 0);
    }
    const bool serverHasConfig = ABServerInfo::current()->GetCustom(Archive::version_file).has_value();
    Log::Warning("ResList:{0}", int64_t(ResList.Count()));
    int64_t total = 0;
    ResList.ForEach([&](const std::string& name, const Entry& entry) {
        const ResRef& record = entry.record;
        if (!isDownAll) {
            // Unless everything is wanted, a name with a folder must lie under Data/, while names
            // without a folder are taken. The one exception is the version file when the server
            // info already supplies its content.
            if (name.find('/') != std::string::npos) {
                if (!name.starts_with("Data/")) return;
            } else if (serverHasConfig && name == Archive::version_file) {
                return;
            }
        }
        // Files of other languages are skipped even when everything is to be downloaded.
        if (!needAllLanguage && name.starts_with(langPrefix) && !name.starts_with(ownLangPrefix)) return;
        if (record->type != Type::Server) return;
        needs.push_back(record);
        record->res = name;
        // Counts the compressed size where one applies, as that is what travels. A negative size
        // counts as zero, and a record without info is still fetched but adds nothing.
        if (record->info)
            total += std::max<int64_t>(
                0, record->info->compress() ? int64_t(record->info->compressSize) : record->info->size);
    });
    return total;
}

// Start-up runs in a fixed order: read the lists, let archives take over matching records, then
// download what is still on the server. Archives must come before the downloads, or files already
// present in a pack would be fetched.
rt::Routine MicroendPack::Init(bool isDownAll, std::vector<std::unique_ptr<Archive>> archives,
                               std::string localRoot, std::string serverRoot, OnEnd onEnd) {
    auto self = shared_from_this();  // the store outlives its start-up
    openLog = CustomBool("show_log", false);
    SetRoots(std::move(localRoot), std::move(serverRoot));
    released_ = false;
    currentList_ = std::make_shared<FileList>();
    currentList_->Init(fileListFile);

    bool failed = false;
    {
        auto onLocal = [this](const std::string& name, const FileList::InfoRef& info) {
            SetRecord(name, Type::Local, info);
        };
        auto onServer = [this](const std::string& name, const FileList::InfoRef& info) {
            SetRecord(name, Type::Server, info);
        };
        // Reports the failure straight away. The flag makes the routine stop after the list phase,
        // so onEnd is not called a second time with true.
        auto onError = [&failed, onEnd](const std::string&) {
            failed = true;
            if (onEnd) onEnd(false);
        };
        auto onOk = [this](bool dirty) {
            if (dirty) SetDirtyCurrentList();
        };
        rt::Routine cache =
            FileCache::Init(currentList_, localRoot_, serverRoot_, onLocal, onServer, onError, onOk);
        // Exceptions are noted here and turned into the same failure report after the try block,
        // unless onError has already reported one.
        bool threw = false;
        try {
            while (cache.MoveNext()) co_yield nullptr;
        } catch (const std::exception& e) {
            Log::Exception(e);
            threw = true;
        } catch (...) {
            Log::Error("MicroendPack: reading the version text threw");
            threw = true;
        }
        // A damaged version text ends the list's reading like a failed download.
        if (threw && !failed) onError("");
    }
    if (failed) co_return;
    Log::Warning("FileCache.Init 资源索引初始化完成!");

    // Loose files with an identical copy in a pack are deleted here. The archives are moved into
    // the store only after matching, which still needs them in the caller's vector.
    if (!archives.empty()) InitByArchive(archives, true);
    for (auto& a : archives) archives_.push_back(std::move(a));

    // The result of this first call decides whether the download loop reports progress.
    const bool startScene = Slots::startProgress && Slots::startProgress(std::nullopt, -1.0f);

    std::vector<ResRef> needs;
    const int64_t total = GetNeedFiles(needs, isDownAll);
    // Asks only from 1048576 bytes upwards and off the local network. The box has a single button
    // and its disappearance counts as a press, so the downloads follow either way.
    if (total >= 0x100000 && isNotifyNetwork()) {
        auto info = ABServerInfo::current();
        rt::Routine box = AskBox(info->mobileTitle, info->mobileDataContent, info->mobileDataBtn);
        while (box.MoveNext()) co_yield nullptr;
    }
    Log::Warning("下载必要资源文件:{0}", int64_t(needs.size()));

    // Files are fetched one after another. The type is not tested again here, because Find answers
    // at once for a record that is no longer on the server.
    for (size_t i = 0; i < needs.size(); ++i) {
        ResRef record = needs[i];
        std::string name;
        // Only a parked name is cleared: a record an archive took meanwhile
        // keeps its copy's place (and is not fetched).
        if (auto* parked = std::get_if<std::string>(&record->res)) {
            name = std::move(*parked);
            record->res = std::monostate{};
        }
        if (name.empty()) continue;
        Log::Warning("need:" + name);
        auto done = std::make_shared<bool>(false);
        // Any answer moves the loop on, even one without a path. A failed download does not answer
        // while it waits behind the network dialog, so start-up waits here until a retry succeeds.
        Find(name, [done](const std::optional<std::string>&, int32_t, int32_t) { *done = true; });
        while (!*done) {
            // Progress counts the file in work as done: at the third of ten files the text ends in
            // "3/10" and the fraction is 0.3.
            if (startScene && Slots::startProgress)
                Slots::startProgress(
                    rt::Format("下载必要资源中,{0}/{1}", int64_t(i + 1), int64_t(needs.size())),
                    float(double(i + 1) / double(needs.size())));
            co_yield nullptr;
        }
    }
    if (onEnd) onEnd(true);
}

// Failures are not thrown to the caller; they end up as text in check->error, and onend is called
// with the same object in both cases. An empty server root means the store's own.
rt::Routine MicroendPack::CheckVersion(std::string serverRoot,
                                       std::function<void(std::shared_ptr<VersionCheckInfo>)> onend) {
    auto self = shared_from_this();
    engine::WebRequest::ClearCookieCache();
    if (serverRoot.empty()) serverRoot = serverRoot_;
    auto check = std::make_shared<VersionCheckInfo>();
    {
        rt::Routine task = check->Check(serverRoot, localRoot_, FileCache::version, FileCache::filelist);
        // Each failure is answered as a failed check and named by its cause:
        // the download (the network or the server's status, logged by the
        // check with the address), the text, or anything else that stopped it.
        try {
            while (task.MoveNext()) co_yield nullptr;
        } catch (const rt::FormatError& e) {
            // The server's text is cut to 64 characters, since a wrong address may answer with a
            // whole page.
            check->error = "bad version text \"" + check->server_version.substr(0, 64) + "\": " + e.what();
            Log::Error("MicroendPack: the version text of {0} is no number: \"{1}\"",
                       serverRoot + FileCache::version, check->server_version.substr(0, 64));
        } catch (const std::exception& e) {
            check->error = std::string("the version check failed: ") + e.what();
            Log::Error("MicroendPack: the version check of {0} failed: {1}", serverRoot + FileCache::version,
                       e.what());
        } catch (...) {
            check->error = "the version check failed";
            Log::Error("MicroendPack: the version check of {0} failed", serverRoot + FileCache::version);
        }
    }
    if (onend) onend(check);
}

// ---------------------------------------------------------------------------
// [SECTION] Archives

void MicroendPack::TakeArchiveCopy(const std::string& name, Entry& entry, detail::Res location,
                                   LocalCopy local) {
    // Only a loose file makes the mode matter. Skip leaves the record on its file, Delete removes
    // the file and its list entry, and Keep switches the record but leaves the file on disk. A
    // server record just changes over.
    if (entry.record->type == Type::Local) {
        if (local == LocalCopy::Skip) return;
        if (local == LocalCopy::Delete) {
            currentList_->Remove(name);
            DeleteFile(localRoot_ + name);
        }
    }
    ChangeRecord(name, *entry.record, Type::Archive, std::move(location));
}

// Points matching records at an archive's copies. A pack is walked item by item, a folder source
// by its file list. Names the store does not know are passed over, so an archive cannot add
// resources.
void MicroendPack::MatchArchive(Archive& archive, LocalCopy local, bool replaceArchive) {
    // A record switches only to an identical copy: same size and CRC-32.
    auto take = [&](const Res& record, int64_t size, uint32_t crc) {
        if (!record.info || size != record.info->size || crc != record.info->crc32) return false;
        // Without replaceArchive the first archive to take a record keeps it, which is why
        // InitByArchive goes through the newest first.
        if (record.type == Type::Archive && !replaceArchive) return false;
        return true;
    };
    if (const auto* items = archive.fileItems()) {
        std::optional<std::vector<uint32_t>> crcs;
        std::optional<FileList> list;
        // The pack's own CRC table is preferred; the index file inside the pack is read only if
        // that table is missing or unusable. With neither, copies cannot be compared and the whole
        // pack is ignored.
        if (!ReadCrc32(archive, *items, crcs)) {
            const Archive::FileItem* index = archive.Find(Archive::archive_item_file);
            if (index) {
                try {
                    auto stream = index->GetStream(archive);
                    list.emplace();
                    list->Init(*stream);
                } catch (const std::exception& e) {
                    Log::Exception(e);
                    list.reset();
                }
            }
            if (!list) {
                Log::Warning("检测资源包" + archive.data_file() + "不合法，没有包含索引文件！");
                return;
            }
        }
        Log::Warning("检测资源包" + archive.data_file() + "！");
        // When the CRC table is used, it is itself the last item and has no checksum of its own,
        // so it is left out.
        const size_t count = crcs ? items->size() - 1 : items->size();
        for (size_t i = 0; i < count; ++i) {
            const Archive::FileItem& item = (*items)[i];
            Entry* found = Lookup(item.name);
            if (!found) continue;
            const Res& record = *found->record;
            uint32_t crc = 0;
            if (crcs) {
                crc = (*crcs)[i];
            } else {
                const FileList::Info* own = list->Get(item.name);
                if (!own) continue;
                crc = own->crc32;
            }
            if (!take(record, item.size, crc)) continue;
            // Added in 64 bits because the sum of two 32-bit offsets may not fit, while entries
            // store 32 bits. A copy beyond that range is skipped and the record stays as it was.
            const int64_t offset = int64_t(archive.data_offset()) + item.offset;
            if (offset < 0 || offset > std::numeric_limits<int32_t>::max()) continue;
            TakeArchiveCopy(item.name, *found, detail::Res(archive.data_file(), int32_t(offset), item.size),
                            local);
        }
    } else if (const auto& filelist = archive.filelist()) {
        Log::Warning("检测资源目录！");
        filelist->fileToCrc32.ForEach([&](const std::string& name, const FileList::InfoRef& info) {
            Entry* found = Lookup(name);
            if (!found || !info) return;
            const Res& record = *found->record;
            if (!take(record, info->size, info->crc32)) return;
            // TakeArchiveCopy would refuse this case as well; testing here avoids asking for a
            // location that would not be used.
            if (record.type == Type::Local && local == LocalCopy::Skip) return;
            std::optional<detail::Res> location;
            if (archive.onGetFileItem()) location = archive.onGetFileItem()(name);
            if (!location) {
                Log::Warning("MicroendPack: folder source lists {0} but has no copy of it", name);
                return;
            }
            // The listed size, which has just matched the record's, replaces whatever size the
            // callback gave.
            location->size = info->size;
            TakeArchiveCopy(name, *found, std::move(*location), local);
        });
    }
}

// Null archives are ignored. As the first match wins, a file held identically by archives of
// version 3 and 5 is served from 5.
void MicroendPack::InitByArchive(std::vector<std::unique_ptr<Archive>>& archives, bool removeLocal) {
    std::vector<Archive*> order;
    for (auto& a : archives)
        if (a) order.push_back(a.get());
    // Newest first; equal versions keep their list order.
    std::stable_sort(order.begin(), order.end(), [](const Archive* a, const Archive* b) {
        return b->current_version() < a->current_version();
    });
    for (Archive* archive : order)
        MatchArchive(*archive, removeLocal ? LocalCopy::Delete : LocalCopy::Skip, false);
}

// Unlike the start-up pass, this takes over records already served from another archive, so the
// archive set last wins. Loose files stay on disk.
void MicroendPack::SetByArchive(Archive* archive) {
    if (!archive) return;
    MatchArchive(*archive, LocalCopy::Keep, true);
}

// ---------------------------------------------------------------------------
// [SECTION] Downloads

HttpDownRef MicroendPack::CreateHttpDown(const std::string& url, const std::string& file, int, int timeout) {
    return HttpFactory::Down(url, file, timeout, true);
}

// Starts one try. Both early exits answer without a path, since a waiter that got no answer would
// wait forever.
void MicroendPack::DownFile(std::shared_ptr<Job> job, int tryCount) {
    if (!MagicThread::Instance()) {
        // Nothing would ever step the download: answer now, as absent.
        Log::Error("MicroendPack: no thread hopper, {0} cannot be downloaded!", job->name);
        Answer(job, std::nullopt, 0, 0);
        return;
    }
    // DownFileTask calls shared_from_this, which throws if no shared pointer holds the store.
    if (weak_from_this().expired()) {
        Log::Error("MicroendPack: a store not held by a shared pointer cannot download {0}!", job->name);
        Answer(job, std::nullopt, 0, 0);
        return;
    }
    MagicThread::StartForeground(DownFileTask(std::move(job), tryCount));
}

void MicroendPack::Answer(const std::shared_ptr<Job>& job, const std::optional<std::string>& path,
                          int32_t offset, int32_t length) {
    // The job leaves the map before the waiters run, so a waiter that asks for the same file again
    // does not join a finished job. The comparison protects a newer job under the same name.
    if (auto it = downing_.find(job->name); it != downing_.end() && it->second == job) downing_.erase(it);
    std::vector<OnLoadEnd> waiters = std::move(job->waiters);
    job->waiters.clear();
    for (auto& w : waiters) {
        try {
            if (w) w(path, offset, length);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("MicroendPack: a lookup's answer threw");
        }
    }
}

// Tries below kQuickTries start again at once, later ones wait for the network dialog. The count
// is not reset, so after that each further failure goes through the dialog. The job stays in
// downing_ meanwhile, and new lookups join it.
void MicroendPack::FailedTry(std::shared_ptr<Job> job, int tryCount) {
    if (tryCount < kQuickTries) {
        DownFile(std::move(job), tryCount);
        return;
    }
    // The queued retry holds the store weakly, so a waiting dialog does not keep a discarded store
    // alive.
    std::weak_ptr<MicroendPack> weak = weak_from_this();
    BeginNetCheck([weak, job, tryCount] {
        if (auto self = weak.lock()) self->DownFile(job, tryCount);
    });
}

std::optional<MicroendPack::Unpacked> MicroendPack::UnpackBounded(const std::string& compressFile,
                                                                  const std::string& file,
                                                                  std::span<uint8_t> buffer, int64_t limit) {
    // The output is opened with CreateNew, which refuses an existing file, so leftovers of an
    // earlier try have to go first.
    DeleteFile(file);
    auto in = rt::FileStream::OpenRead(compressFile);
    auto out = rt::MakeRef<rt::FileStream>(file, rt::FileMode::CreateNew, rt::FileAccess::Write);
    std::optional<Unpacked> result;
    try {
        result = UnpackBounded(*in, *out, buffer, limit, compressFile, file);
    } catch (...) {
        out->Close();
        in->Close();
        throw;
    }
    try {
        out->Close();
    } catch (const std::exception& e) {
        // The last bytes reach the disk on closing: a full disk shows here too.
        Log::Error("MicroendPack: writing {0} failed, unpacking {1} stopped", file, compressFile);
        Log::Exception(e);
        result.reset();
    }
    in->Close();
    return result;
}

// Unpacks gzip data while counting and checksumming the output, and gives nothing on damage, a
// failed write or too much output. The partial file is left for the caller to delete.
std::optional<MicroendPack::Unpacked> MicroendPack::UnpackBounded(rt::Stream& in, rt::Stream& out,
                                                                  std::span<uint8_t> buffer, int64_t limit,
                                                                  const std::string& inName,
                                                                  const std::string& outName) {
    Unpacked result;
    Crc32 crc;
    // Reading and writing fail for different causes, each named in its own words.
    bool writeFailed = false;
    try {
        rt::GZipStream gz(in, rt::CompressionMode::Decompress);
        for (;;) {
            // Never more than one byte past the limit reaches the disk.
            const int64_t room = limit + 1 - result.size;
            // With limit 100 and a 64-byte buffer, the first read leaves room for 101 - 64 = 37
            // bytes. A stream of exactly 100 then ends with room 1, while a longer one reaches 101
            // and stops here.
            if (room <= 0) {
                result.overflow = true;
                break;
            }
            auto part = buffer.subspan(0, size_t(std::min<int64_t>(room, int64_t(buffer.size()))));
            const int32_t n = gz.Read(part);
            if (n <= 0) break;
            // Caught separately inside the loop, otherwise a full disk would be reported as
            // damaged gzip by the outer handler.
            try {
                out.Write(part.subspan(0, size_t(n)));
            } catch (const std::exception& e) {
                Log::Error("MicroendPack: writing {0} failed, unpacking {1} stopped", outName, inName);
                Log::Exception(e);
                writeFailed = true;
                break;
            }
            crc.Update(part.subspan(0, size_t(n)));
            result.size += n;
        }
    } catch (const std::exception& e) {
        Log::Error("MicroendPack: {0} is damaged gzip", inName);
        Log::Exception(e);
        return std::nullopt;
    }
    if (writeFailed) return std::nullopt;
    if (result.size > limit) result.overflow = true;
    if (result.overflow) return std::nullopt;
    result.crc32 = crc.Value();
    return result;
}

// One try at a job, stepped on the foreground except while unpacking. It holds the store, the
// record and its info itself, so a replaced record or a cleared index cannot pull them away
// between steps.
rt::Routine MicroendPack::DownFileTask(std::shared_ptr<Job> job, int tryCount) {
    auto self = shared_from_this();
    const std::string name = job->name;
    const ResRef record = job->res;
    const FileList::InfoRef info = record->info;
    const std::string temp = Utility::GetUpdateTempPath(name + ".downing");
    const bool compressed = info && info->compress();
    const std::string url = info ? ToURL(name, *info) : serverRoot_ + name;
    // Someone else provided the file (or the store was released): answer
    // from where it lies now.
    auto changed = [&] { return released_ || record->type != Type::Server; };
    // Each waiter goes through Find again, so it receives an archive location if a pack took the
    // record over, or no path after Release. The job must leave the map first, or a lookup could
    // join this ended job.
    auto answerFromNow = [&] {
        DeleteFile(temp);
        if (auto it = downing_.find(name); it != downing_.end() && it->second == job) downing_.erase(it);
        std::vector<OnLoadEnd> waiters = std::move(job->waiters);
        job->waiters.clear();
        for (auto& w : waiters) {
            try {
                Find(name, w);
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Error("MicroendPack: a lookup's answer threw");
            }
        }
    };
    if (changed()) {
        answerFromNow();
        co_return;
    }
    if (!info) {
        Log::Error("MicroendPack: {0} has no server record, it cannot be checked!", name);
        Answer(job, std::nullopt, 0, 0);
        co_return;
    }
    {
        std::error_code ec;
        fs::create_directories(fs::path(temp).parent_path(), ec);
    }
    // These describe the bytes sent, so a compressed file is checked against its compressed
    // values. The unpacked values are checked after unpacking.
    const uint32_t wantCrc = compressed ? info->compressCrc32 : info->crc32;
    const int64_t wantSize = compressed ? info->compressSize : info->size;
    HttpDownRef http = CreateHttpDown(url, temp, 0, 0);
    // A resumed ".downing" file is counted from the start: what it held
    // before this request tells its excess from the server's.
    const int64_t resumed = http ? int64_t(http->bytesDownloaded()) : 0;
    if (openLog) Log::Warning("file:{0} url:{1} tryCount:{2} begin down!", name, url, tryCount);
    for (;;) {
        if (changed()) {
            http->OnDispose();
            answerFromNow();
            co_return;
        }
        if (http->isDone()) break;
        // A server sending more than the listed bytes is cut off at once
        // (checked every poll), not followed to its end onto the disk.
        if (const int64_t held = int64_t(http->bytesDownloaded()); held > wantSize) {
            // Example with 1000 listed: if 400 were resumed and 1100 are now held, the second
            // message reports 700 sent after 400. Had 1100 been there at the start, the leftover
            // file would be to blame.
            if (resumed > wantSize)
                Log::Error(
                    "url:{0} the unfinished file kept from an earlier download holds {1} bytes, more than "
                    "the {2} listed; deleted tryCount:{3}",
                    url, resumed, wantSize, tryCount);
            else if (resumed > 0)
                Log::Error(
                    "url:{0} sent {1} bytes after {2} resumed, {3} in all, more than the {4} listed; "
                    "cut off tryCount:{5}",
                    url, held - resumed, resumed, held, wantSize, tryCount);
            else
                Log::Error("url:{0} sent {1} bytes, more than the {2} listed; cut off tryCount:{3}", url,
                           held, wantSize, tryCount);
            // The download is ended before its file is deleted, so that it does not go on writing
            // there.
            http->OnDispose();
            http.reset();
            DeleteFile(temp);
            FailedTry(job, tryCount + 1);
            co_return;
        }
        co_yield nullptr;
    }

    // After a transfer error the temporary file is kept, so the next try can continue from it.
    // After a checksum or size mismatch it is deleted, because resuming would build on wrong
    // bytes.
    bool failed = http->error().has_value();
    std::string final = temp;
    if (!failed) {
        if (http->crc32() != wantCrc || http->size() != wantSize) {
            Log::Error("url:{0} downCrc32:{1} downSize:{2} srcCrc32:{3} srcSize:{4} tryCount:{5}", url,
                       http->crc32(), http->size(), wantCrc, wantSize, tryCount);
            DeleteFile(temp);
            failed = true;
        }
    } else {
        Log::Error("url:{0} error:{1} tryCount:{2}", url, http->reason(), tryCount);
    }
    http->OnDispose();
    http.reset();

    if (!failed && compressed) {
        const std::string unpacked = temp + "_decompress";
        std::optional<Unpacked> out;
        // All downloads of this store unpack through the one decompress_bytes buffer, so only one
        // may use it at a time.
        auto lock = decompress_lock_;
        // From here to the ForegroundTask yield the routine runs off the foreground and must leave
        // records, lists and the job map alone. Exceptions are caught in between, so the way back
        // is taken in each case.
        co_yield rt::MakeRef<BackgroundTask>();
        try {
            // The guard ends with the try block, so the lock is released before the routine yields
            // and possibly changes thread.
            std::lock_guard guard(*lock);
            out = UnpackBounded(temp, unpacked, decompress_bytes, info->size);
        } catch (const std::exception& e) {
            // An unpack that cannot even start counts as a failed try.
            Log::Exception(e);
            out.reset();
        } catch (...) {
            Log::Error("MicroendPack: the unpack threw");
            out.reset();
        }
        co_yield rt::MakeRef<ForegroundTask>();
        if (!out || out->size != info->size || out->crc32 != info->crc32) {
            Log::Error("解压检验出错! url:{0} size:{1}/{2} crc32:{3}/{4} tryCount:{5}", url, info->size,
                       out ? out->size : int64_t(0), info->crc32, out ? out->crc32 : 0u, tryCount);
            DeleteFile(temp);
            DeleteFile(unpacked);
            failed = true;
        } else {
            DeleteFile(temp);
            final = unpacked;
        }
        // The record may have changed hands while unpacking ran. An uncompressed file needs no
        // second check, as nothing yields between the poll loop and here.
        if (!failed && changed()) {
            DeleteFile(final);
            answerFromNow();
            co_return;
        }
    }
    if (failed) {
        FailedTry(job, tryCount + 1);
        co_return;
    }

    // Only checked content gets this far. Until the move, the target path is untouched, and failed
    // tries leave their remains in the temporary files alone.
    const std::string target = localRoot_ + name;
    try {
        std::error_code ec;
        // The status of the link itself is read, so a symbolic link to a folder is removed as a
        // link and the folder behind it is not emptied.
        if (fs::is_directory(fs::symlink_status(target, ec)))
            fs::remove_all(target);
        else
            fs::remove(target, ec);
        // A file standing where a folder of the target's path must be.
        for (fs::path p = fs::path(target).parent_path();
             !p.empty() && p.string().size() >= localRoot_.size(); p = p.parent_path()) {
            // If "a/b.txt" is to be stored and "a" is a plain file, that file is removed to make
            // way for the folder. The walk upwards ends once the path is shorter than the local
            // root.
            if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p);
            if (p == p.parent_path()) break;
        }
        fs::create_directories(fs::path(target).parent_path());
        fs::rename(final, target, ec);
        if (ec) {
            // Another file system: copy, then drop the temporary.
            fs::copy_file(final, target, fs::copy_options::overwrite_existing);
        }
        // After a rename nothing is left under this name and the call does nothing; after a copy
        // it removes the source.
        DeleteFile(final);
    } catch (const std::exception& e) {
        // Counted as a failed try, so a full disk ends in the network dialog.
        Log::Exception(e);
        DeleteFile(final);
        FailedTry(job, tryCount + 1);
        co_return;
    }
    // The record turns local only once the file is in place, so a lookup that sees the new type
    // finds the file there.
    ChangeRecord(name, *record, Type::Local);
    // Removed first so that an older entry under this name is replaced by the info just
    // downloaded.
    currentList_->Remove(name);
    currentList_->Add(name, info);
    SetDirtyCurrentList();
    Answer(job, target, 0, info->size);
}

// ---------------------------------------------------------------------------
// [SECTION] Saving the current list

void MicroendPack::SetDirtyCurrentList() {
    // A save already pending will include this change too, so a run of downloads leads to one
    // write instead of one per file.
    if (timerId_ != 0) return;
    auto& timer = MainTimer::Instance();
    if (!timer) {
        Log::Warning("MicroendPack: no main timer, the file list is saved at once");
        SaveFileListNow();
        return;
    }
    if (!onSaveFile) {
        // The store owns this callback, so a shared pointer inside it would keep the store alive
        // forever.
        std::weak_ptr<MicroendPack> weak = weak_from_this();
        onSaveFile = [weak] {
            if (auto self = weak.lock()) {
                // Cleared before saving, so a change that comes later registers a new timer.
                self->timerId_ = 0;
                self->SaveFileListNow();
            }
        };
    }
    timerId_ = timer->Register(kSaveDelay, 1, onSaveFile);
}

// Does nothing until SetRoots has supplied a path. The folder is created on the first save only.
void MicroendPack::SaveFileListNow() {
    if (fileListFile.empty()) return;
    if (isFirst) {
        std::error_code ec;
        fs::create_directories(fs::path(fileListFile).parent_path(), ec);
        isFirst = false;
    }
    auto text = currentList_->SaveToText();
    // Without text the file on disk is left as it was, so the previous list survives.
    if (!text) {
        Log::Error("MicroendPack: the file list could not be written as text");
        return;
    }
    Utility::SaveToFile(fileListFile, *text);
}

// ---------------------------------------------------------------------------
// [SECTION] The CRC entry of pack archives

bool MicroendPack::ReadCrc32(const Archive& archive, const std::vector<Archive::FileItem>& items,
                             std::optional<std::vector<uint32_t>>& crcs) {
    // Reads the table of checksums a pack may carry as its last item: four bytes for each item
    // before it, in the same order. On false the result stays empty and the caller falls back to
    // the index file.
    crcs.reset();
    if (items.empty() || items.back().name != crc32) return false;
    const Archive::FileItem& entry = items.back();
    const size_t count = items.size() - 1;
    // Three files and the table make four items, so the table needs at least 3 * 4 = 12 bytes. A
    // longer table is accepted and its rest ignored.
    if (uint64_t(entry.size) < uint64_t(count) * 4) {
        Log::Error("file:{0} crc32 entry holds {1} bytes for {2} entries!", archive.data_file(), entry.size,
                   count);
        return false;
    }
    try {
        auto stream = entry.GetStream(archive);
        std::vector<uint8_t> bytes(count * 4);
        size_t got = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the table is
        // complete or the stream ends; a short table is then treated as unreadable.
        while (got < bytes.size()) {
            const int32_t n = stream->Read(std::span<uint8_t>(bytes).subspan(got));
            if (n <= 0) break;
            got += size_t(n);
        }
        stream->Close();
        if (got < bytes.size()) throw rt::EndOfStreamException();
        std::vector<uint32_t> values(count);
        // The values are stored lowest byte first and put together by shifts, so the result does
        // not depend on the machine's byte order: 78 56 34 12 becomes 0x12345678.
        for (size_t i = 0; i < count; ++i)
            values[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                        uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        crcs = std::move(values);
        return true;
    } catch (const std::exception& e) {
        Log::Error("file:{0} crc32 entry unreadable!", archive.data_file());
        Log::Exception(e);
        return false;
    }
}

}  // namespace BF
