#pragma once
// Files and folders: whole files read and written through binary readers and
// writers, whole-file writes of bytes and text, folder copy, delete and
// remove with filters, the update scratch folder, and packing a folder into
// a zip archive. Everything runs on the caller's thread and keeps no state.
//
// Folder walks never follow a symbolic link to a folder (a loop, or a way
// out of the tree): such a link is skipped when copying and removing, and
// deleted as a link (its target stays) by DeleteFolder.
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/BinaryWriter.h"
#include "runtime/Stream.h"

namespace Utility {

// A stream that an archive reads an entry from; releasing the source closes
// the stream (an error while closing is passed on).
class StreamDataSource {
public:
    explicit StreamDataSource(rt::Ref<rt::Stream> stream) : stream_(std::move(stream)) {}
    ~StreamDataSource();
    StreamDataSource(const StreamDataSource&) = delete;
    StreamDataSource& operator=(const StreamDataSource&) = delete;
    rt::Stream& GetSource() const { return *stream_; }
    void Release();

private:
    rt::Ref<rt::Stream> stream_;
};

using OpenStreamFunc = std::function<rt::Ref<rt::Stream>(const std::string& file)>;
using ReaderFunc = std::function<void(rt::BinaryReader& reader)>;
using WriterFunc = std::function<void(rt::BinaryWriter& writer)>;
// Gets one file's destination path ('/' separators) and may change it;
// false skips the file.
using CopyFolderFunc = std::function<bool(std::string& destination)>;
// Decides from the destination path whether a file is copied.
using CopyFolderPredicate = std::function<bool(const std::string& destination)>;
// Decides from a file name (no folder) whether it is removed.
using FileNamePredicate = std::function<bool(const std::string& name)>;

// An existing file opened for reading and writing (rt::IOException when
// it cannot be opened).
rt::Ref<rt::Stream> OpenFileStream(const std::string& file);

// Opens `file` with `openStream` (OpenFileStream when empty) and hands a
// reader on it to `onReader`. An opener giving no stream ends the call with
// nothing done. A failure is logged (the exception, then "{file} ReadByFile
// Error!"); the stream is closed in every case.
void ReadByFile(const std::string& file, const OpenStreamFunc& openStream, const ReaderFunc& onReader);
// Hands a reader on `stream` to `onReader`; a failure (also a null stream)
// is logged. The stream is closed in every case.
void ReadByStream(rt::Ref<rt::Stream> stream, const ReaderFunc& onReader);

// Whole-file writes. The content goes to a temporary file beside `file`
// that then replaces it, so a failed write leaves the earlier file as it
// was. Missing folders are made first. A failure is logged (the exception,
// then "{file} Writer Error!") and gives false.
bool SaveToFile(const std::string& file, const WriterFunc& onWriter);
bool SaveToFile(const std::string& file, std::span<const uint8_t> bytes);
bool SaveToFile(const std::string& file, std::string_view text);  // UTF-8, no byte-order mark
inline bool SaveToFile(const std::string& file, const char* text) { return SaveToFile(file, std::string_view(text)); }
inline bool SaveToFile(const std::string& file, const std::string& text) {
    return SaveToFile(file, std::string_view(text));
}

// The update scratch folder below the temporary cache folder, "UpdateTemp";
// with a file name, "UpdateTemp/" + name. Creates nothing.
std::string GetUpdateTempPath(std::string_view filename = {});

// Copies every file below `direcSource` to the same place below
// `direcTarget`, making folders as needed and overwriting; `fun` may skip a
// file or change its destination. A file that cannot be copied is skipped.
void CopyFolder(const std::string& direcSource, const std::string& direcTarget, const CopyFolderFunc& fun);
// The same with a yes/no filter on the destination; a file that cannot be
// copied raises (std::filesystem::filesystem_error) and ends the walk.
void CopyFolder(const std::string& direcSource, const std::string& direcTarget, const CopyFolderPredicate& fun);
// A lambda taking the path by value or const reference is a yes/no filter.
template <class F>
    requires(std::predicate<F&, const std::string&> && !std::same_as<std::decay_t<F>, CopyFolderFunc> &&
             !std::same_as<std::decay_t<F>, CopyFolderPredicate>)
void CopyFolder(const std::string& direcSource, const std::string& direcTarget, F&& fun) {
    CopyFolder(direcSource, direcTarget, CopyFolderPredicate(std::forward<F>(fun)));
}

// Deletes the folder with everything in it, and the file `dir` + ".meta"
// beside it. A file that cannot be deleted raises and ends the walk; a
// folder that cannot be deleted stays.
void DeleteFolder(std::string dir);
// Deletes from `direcTarget` every file that `direcSource` holds at the
// same place (and `fun` accepts by name); failing deletes are skipped.
void RemoveFile(const std::string& direcSource, const std::string& direcTarget, const FileNamePredicate& fun);

// Packs every file below `srcpath` into a new zip archive (deflated, UTF-8
// names "<last folder of srcpath>/<path below it>"); the archive is
// `srcpath` + ".zip" when `dstfile` is empty and replaces an existing one.
// Failures raise (rt::IOException), nothing is logged here.
void WinZipPackZip(std::string srcpath, std::string dstfile = {});

}  // namespace Utility
