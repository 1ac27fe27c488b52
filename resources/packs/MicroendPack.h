#pragma once
// The on-demand pack store: the resource reader of the on-demand delivery
// modes. It knows every file the resource server lists for the current
// version and serves each from a pack archive or folder holding an identical
// copy, from its store folder when it was fetched before, or downloads it on
// first request (checked by size and CRC-32, unpacked when the server keeps
// it gzip-compressed) and keeps it for the next run.
//
// Main thread only, except the unpack step, which runs on a pool thread
// under the store's buffer lock. Names that would leave the store folder
// are refused (logged) and answer as absent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/math/Rect.h"
#include "resources/packs/Archive.h"
#include "resources/packs/IPackRead.h"
#include "resources/packs/OrderedMap.h"
#include "resources/transfer/FileList.h"
#include "resources/transfer/IHttpDown.h"
#include "runtime/Routine.h"

namespace BF {

class VersionCheckInfo;

class MicroendPack : public IPackRead, public std::enable_shared_from_this<MicroendPack> {
public:
    enum class Type : int32_t { Archive = 0, Local = 1, Server = 2 };

    // One known file; the map and a running download share the record.
    class Res {
    public:
        Type type = Type::Server;
        // info->size (0 without one).
        int32_t size = 0;
        FileList::InfoRef info;
        // Archive: where the copy lies; while GetNeedFiles' list is walked:
        // the parked relative name; otherwise empty.
        std::variant<std::monostate, detail::Res, std::string> res;

        std::optional<std::string> GetDiskFile(const std::string& localRoot, const std::string& name,
                                               int32_t& offset, int32_t& length) const;
        rt::Ref<rt::Stream> GetStream(const std::string& localRoot, const std::string& name) const;
    };
    using ResRef = std::shared_ptr<Res>;

    // One name in the store's map: what a lookup answers, copied from the
    // record so a lookup reads only the entry and its key, and the record
    // running downloads share. Written by the store only (SetRecord and
    // SyncEntry), so the copy never drifts from its record.
    struct Entry {
        ResRef record;
        Type type = Type::Server;
        // Local and Server: the file's size; Archive: the copy's length.
        int32_t size = 0;
        // Archive: the copy's offset and its pack's place in the store's
        // pack paths (kNoPack: the record knows no copy).
        int32_t offset = 0;
        uint32_t pack = kNoPack;
        // The map's own copy of the name (the lookup index compares it).
        const std::string* key = nullptr;
        static constexpr uint32_t kNoPack = 0xFFFFFFFFu;
    };

    using OnEnd = std::function<void(bool)>;
    using Action = std::function<void()>;
    // What a dialog is for: the network dialog, or a one-button box
    // (ShowBox). A form keeps what it showed for each apart, so a box shown
    // while the network dialog is up is never taken for it.
    enum class DialogUse { NetCheck, Box };
    // (use, title, message, button text, the button's action): shows a dialog
    // and answers true, or answers false when that form is not available.
    using DialogSlot = std::function<bool(DialogUse use, const std::string& title, const std::string& message,
                                          const std::string& ok, Action onOk)>;

    // What the store needs of the layers above it, filled by the start-up
    // code. An empty slot, or one answering false, passes to the next form.
    struct Slots {
        // The dialog service's modal custom dialog (close button hidden).
        static inline DialogSlot serviceDialog;
        // The start scene's dialog.
        static inline DialogSlot startDialog;
        // The start scene's loading text and bar (none: hide the bar, clear
        // the text); false when there is no start scene.
        static inline std::function<bool(const std::optional<std::string>& text, float progress)>
            startProgress;
        // Whether the dialog of that use last shown through `serviceDialog`
        // (or `startDialog`) is still up. A dialog that goes without its
        // button (cancelled, closed, torn down with its scene) counts as
        // answered by it: the network dialog's retries run, a box's wait
        // ends. Empty: up until its button.
        static inline std::function<bool(DialogUse use)> serviceDialogShown;
        static inline std::function<bool(DialogUse use)> startDialogShown;
        static void Clear() {
            serviceDialog = nullptr;
            startDialog = nullptr;
            startProgress = nullptr;
            serviceDialogShown = nullptr;
            startDialogShown = nullptr;
        }
    };

    static constexpr const char* crc32 = "crc32";
    static constexpr size_t kDecompressBytes = 1048576;
    static constexpr int kQuickTries = 3;
    static constexpr float kSaveDelay = 10.0f;

    // When set, it alone makes download addresses.
    static inline std::function<std::string(MicroendPack&, const std::string&, const FileList::Info&)> toURL;
    static inline bool sIsUseHashCode = false;

    MicroendPack();
    ~MicroendPack() override;
    MicroendPack(const MicroendPack&) = delete;
    MicroendPack& operator=(const MicroendPack&) = delete;

    // When the last entry is "crc32": one little-endian uint32 per other
    // entry, in entry order, and true. Otherwise (also a CRC entry too short
    // for the other entries, logged) `crcs` is none and the result false.
    static bool ReadCrc32(const Archive& archive, const std::vector<Archive::FileItem>& items,
                          std::optional<std::vector<uint32_t>>& crcs);

    // The start-up sequence: the server's list into the store, archives
    // pointed at, needed files fetched one after another. onEnd(false) when
    // the server's list is not available. The store must be owned by a
    // shared_ptr; the archives belong to the store from now on.
    rt::Routine Init(bool isDownAll, std::vector<std::unique_ptr<Archive>> archives, std::string localRoot,
                     std::string serverRoot, OnEnd onEnd);
    // Compares the store folder with the server's version text (the store's
    // own address for an empty `serverRoot`); the record is handed to `onend`.
    rt::Routine CheckVersion(std::string serverRoot,
                             std::function<void(std::shared_ptr<VersionCheckInfo>)> onend);

    // IPackRead.
    rt::Ref<rt::Stream> FindBaseStream(const std::string& file, int32_t& lenght) override;
    std::optional<std::string> Find(const std::string& file, int32_t& offset, int32_t& lenght) override;
    // Find's answer as a view into the store's own path buffer, valid until
    // the store's next FindView: once the buffer has grown no string is
    // allocated. For callers on the main thread that use the path at once.
    std::optional<std::string_view> FindView(std::string_view file, int32_t& offset, int32_t& lenght);
    // A `Server` file is downloaded first; a request for a file already being
    // downloaded joins that download.
    void Find(const std::string& file, const OnLoadEnd& onloadEnd) override;
    void Release() override;
    bool IsExistFile(const std::string& file) override;
    void EachAllFile(const std::function<void(const std::string&)>& files) override;

    FileList::InfoRef GetFileInfo(const std::string& file) const;
    // Points records at identical copies in the archives, newest archive
    // first; `removeLocal`: a store copy an archive holds is deleted.
    void InitByArchive(std::vector<std::unique_ptr<Archive>>& archives, bool removeLocal);
    // One archive after start-up: records it holds identically (size and
    // CRC-32, from its CRC entry or its list) become `Archive`; store copies
    // stay on disk and in the current list. An archive without either is
    // skipped, logged.
    void SetByArchive(Archive* archive);
    // The needed files of the start-up; returns their download bytes.
    int64_t GetNeedFiles(std::vector<ResRef>& needs, bool isDownAll);

    // Queues `netsucce` until the user confirms the network dialog; one
    // dialog serves every store. While it is up the thread hopper watches it
    // each frame: a dialog gone without its button runs the retries as its
    // button would, so no store waits for a dialog no one can press.
    static void BeginNetCheck(const std::string& title, const std::string& message, const std::string& ok,
                              Action netsucce);
    // Runs and empties the queued retries (the dialog's button).
    static void OnNetSucce();
    static bool IsNetDialogShown();
    // Retries waiting for the dialog.
    static size_t NetCheckQueued();
    // Forgets the dialog and its retries (tests).
    static void ResetNetCheck();
    // The rectangle of the given size centred `center_x`, `center_y` from the
    // screen's centre.
    // A one-button box for the start-up's questions: the start scene's
    // dialog, else the dialog service's, else the immediate-mode fallback.
    static void ShowBox(const std::string& title, const std::string& message, const std::string& ok,
                        Action onOk);
    // Shows the box and runs until its button is pressed. A box that goes
    // without its button (its scene torn down, hidden from outside) counts
    // as answered by its button, logged. A form without a probe waits for
    // the button.
    static rt::Routine AskBox(std::string title, std::string message, std::string ok);
    static engine::Rect ToScenePoint(float center_x, float center_y, float size_x, float size_y, float width,
                                     float height);

    // The address of `key` with record `info`.
    std::string ToURL(const std::string& key, const FileList::Info& info);
    // Writes the current list now (also what the save timer runs).
    void SaveFileListNow();

    const std::string& localRoot() const noexcept { return localRoot_; }
    const std::string& serverRoot() const noexcept { return serverRoot_; }
    const FileList& currentList() const noexcept { return *currentList_; }
    const OrderedMap<Entry>& resList() const noexcept { return ResList; }
    int timerId() const noexcept { return timerId_; }
    size_t downloadsRunning() const noexcept { return downing_.size(); }
    // Replaces the known files (tests and benchmarks).
    void SetRecord(const std::string& name, Type type, FileList::InfoRef info);
    void SetRoots(std::string localRoot, std::string serverRoot);

    // Unpacks `compressFile` into `file` through `buffer`, stopping once the
    // output passes `limit` bytes; gives the bytes written and their CRC-32,
    // or none for damaged data (logged) and output past the limit.
    struct Unpacked {
        int64_t size = 0;
        uint32_t crc32 = 0;
        bool overflow = false;
    };
    static std::optional<Unpacked> UnpackBounded(const std::string& compressFile, const std::string& file,
                                                 std::span<uint8_t> buffer, int64_t limit);
    // The same between streams; a failed write is logged as such (not as
    // damaged data) and gives none. The names are for the log.
    static std::optional<Unpacked> UnpackBounded(rt::Stream& in, rt::Stream& out, std::span<uint8_t> buffer,
                                                 int64_t limit, const std::string& inName,
                                                 const std::string& outName);

protected:
    // One download job: the callers waiting for the file.
    struct Job {
        std::string name;
        ResRef res;
        std::vector<OnLoadEnd> waiters;
    };
    void DownFile(std::shared_ptr<Job> job, int tryCount);
    rt::Routine DownFileTask(std::shared_ptr<Job> job, int tryCount);
    void SetDirtyCurrentList();

    std::string serverRoot_;
    std::string localRoot_;
    // Added to only by SetRecord, which also indexes the entry.
    OrderedMap<Entry> ResList;
    std::shared_ptr<FileList> currentList_;

private:
    // The entry of `file` through the lookup index, or null.
    const Entry* Lookup(std::string_view file) const;
    Entry* Lookup(std::string_view file) { return const_cast<Entry*>(std::as_const(*this).Lookup(file)); }
    void IndexAdd(size_t hash, Entry* entry);
    // The one way a record's lookup answer changes: `record` takes `type`
    // (and `location`, when given), and the entry of `name` is brought up to
    // date when it still holds that record (SetRecord may have replaced it).
    void ChangeRecord(std::string_view name, Res& record, Type type,
                      std::optional<detail::Res> location = std::nullopt);
    // Copies what a lookup answers from the entry's record.
    void SyncEntry(Entry& entry);
    // Find's answer from an entry.
    std::optional<std::string> DiskFileOf(const Entry& entry, std::string_view file, int32_t& offset,
                                          int32_t& length) const;
    bool isNotifyNetwork() const;
    HttpDownRef CreateHttpDown(const std::string& url, const std::string& file, int size, int timeout);
    void Answer(const std::shared_ptr<Job>& job, const std::optional<std::string>& path, int32_t offset,
                int32_t length);
    void FailedTry(std::shared_ptr<Job> job, int tryCount);
    static void BeginNetCheck(Action netsucce);
    // What becomes of a store copy when an archive holds the same file.
    enum class LocalCopy { Delete, Skip, Keep };
    void TakeArchiveCopy(const std::string& name, Entry& entry, detail::Res location, LocalCopy local);
    // Points the records the archive holds identically (size and CRC-32) at
    // it; `replaceArchive`: also records already served by another archive.
    void MatchArchive(Archive& archive, LocalCopy local, bool replaceArchive);

    std::vector<uint8_t> decompress_bytes;
    std::shared_ptr<std::mutex> decompress_lock_;
    bool openLog = false;
    std::string fileListFile;
    bool isFirst = true;
    int timerId_ = 0;
    Action onSaveFile;
    std::map<std::string, std::shared_ptr<Job>, std::less<>> downing_;
    bool released_ = false;
    std::vector<std::unique_ptr<Archive>> archives_;
    // The lookup index over ResList's entries: open addressing, linear
    // probing, at most half full, each slot the name's hash and its entry.
    // A lookup reads one slot, then the entry and its key; the map's own
    // buckets are not walked. Entries are only added (and all dropped by
    // Release), and the map's entries never move, so slots stay valid.
    struct Slot {
        size_t hash = 0;
        Entry* entry = nullptr;
    };
    std::vector<Slot> index_;
    // The packs archive copies lie in; entries name them by place.
    std::vector<std::string> packPaths_;
    std::string viewPath_;      // FindView's answer
    bool viewHasRoot_ = false;  // viewPath_ begins with localRoot_
};

}  // namespace BF
