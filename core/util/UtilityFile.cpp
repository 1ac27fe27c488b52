/*
 * Reads, replaces, copies, deletes and packs files. A save goes through PrepareFolder(), a
 * TempFile with its BufferedWriteStream, the writing itself and Commit(), which renames the
 * temporary file over the destination; leaving before that lets the destructor drop it. The copy
 * and remove walks take a sorted List() of each folder before acting on it, then recurse into its
 * real folders. Reads and saves turn failures into log lines, while the folder and zip functions
 * let most errors reach the caller.
 */
#include "core/util/UtilityFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log/Log.h"
#include "engine/files/AppFolders.h"
#include "engine/files/ZipWriter.h"
#include "runtime/FileStream.h"
#include "runtime/TypeErrors.h"

namespace Utility {

namespace {

namespace fs = std::filesystem;

// [SECTION] Buffered writing

// Gathers small writes (a binary writer writes byte by byte) into 64 KiB
// pieces for the file below; seeks write the gathered bytes out first.
class BufferedWriteStream final : public rt::Stream {
public:
    explicit BufferedWriteStream(rt::Ref<rt::FileStream> file) : file_(std::move(file)) { buffer_.reserve(kSize); }
    bool CanSeek() const noexcept override { return !IsClosed(); }
    bool CanWrite() const noexcept override { return !IsClosed(); }
    void Write(std::span<const uint8_t> bytes) override {
        CheckOpen();
        // Draining first keeps the bytes in order: with 100 bytes gathered, a write of 70000 sends
        // the 100 to the file and then goes straight to it. With 65000 gathered, a write of 1000
        // would pass 65536, so the buffer is emptied and the 1000 are gathered anew.
        if (buffer_.size() + bytes.size() > kSize) Drain();
        if (bytes.size() >= kSize) file_->Write(bytes);
        else buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    void WriteByte(uint8_t value) override {
        CheckOpen();
        if (buffer_.size() >= kSize) Drain();
        buffer_.push_back(value);
    }
    int64_t Seek(int64_t offset, rt::SeekOrigin origin) override {
        CheckOpen();
        // The gathered bytes belong at the old position, so they must reach the file before it
        // moves.
        Drain();
        return file_->Seek(offset, origin);
    }
    int64_t Position() const override {
        CheckOpen();
        // The file stands where the last drain ended; the gathered bytes come after that point.
        // With 65536 bytes written and 10 gathered the position is 65546.
        return file_->Position() + int64_t(buffer_.size());
    }
    void Position(int64_t value) override { Seek(value, rt::SeekOrigin::Begin); }
    int64_t Length() const override {
        CheckOpen();
        // Gathered bytes may lie inside the file or reach past its end. In a file of 100 bytes, 10
        // bytes gathered after a seek to 20 end at 30 and the length stays 100.
        return std::max(file_->Length(), Position());
    }
    void SetLength(int64_t value) override {
        CheckOpen();
        Drain();
        file_->SetLength(value);
    }
    void Flush() override {
        CheckOpen();
        Drain();
        file_->Flush();
    }
    // Writes out what is gathered; the file is closed even when that fails.
    void Close() override {
        // A second close does nothing, which lets TempFile close the stream in Commit() and again
        // in its destructor.
        if (IsClosed()) return;
        Stream::Close();
        try {
            // Drain() makes no CheckOpen() call, so it can still write after the base class has
            // been closed.
            Drain();
        } catch (...) {
            file_->Close();
            throw;
        }
        file_->Close();
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    void Drain() {
        if (buffer_.empty()) return;
        std::vector<uint8_t> out;
        // The buffer is emptied before the write, so when the write raises, a later Close() finds
        // nothing gathered and does not try the same bytes again.
        out.swap(buffer_);
        buffer_.reserve(kSize);
        file_->Write(out);
    }
    rt::Ref<rt::FileStream> file_;
    std::vector<uint8_t> buffer_;
};

// [SECTION] Whole-file replacement

void CloseQuietly(rt::Stream* s) {
    // Used in destructors and after a failure, where a second exception would end the program or
    // hide the first error. Null is accepted.
    if (!s) return;
    try {
        s->Close();
    } catch (...) {
    }
}

void LogWriteFailure(const std::string& file, const std::exception& e) {
    Log::Exception(e);
    Log::Error("{0} Writer Error!", file);
}

// Makes the folder before the last '/' of `file` (raises when it cannot).
void PrepareFolder(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    // A bare name or a file directly below "/" needs no folder: "a/b/c.txt" makes "a/b", while
    // "c.txt" and "/c.txt" make nothing.
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = file.substr(0, slash);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directories(folder, ec);
    if (ec) throw rt::IOException("Could not create the folder '" + folder + "': " + ec.message());
}

// A name beside `file` that no other writer of this process or another one uses.
std::string TempNameFor(const std::string& file) {
    static std::atomic<uint32_t> counter{0};
    // The process id separates processes and the counter separates calls within one, across
    // threads too. The first call for "save.dat" in process 4321 gives "save.dat.~4321-0.tmp".
    // Staying in the same folder lets the later rename work without crossing file systems.
    return file + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// The temporary file: created at once, removed unless committed.
class TempFile {
public:
    // Members are initialised in the order of their declaration, so temp_ must stay declared
    // before stream_, which opens the file by that name.
    explicit TempFile(const std::string& file)
        : file_(file),
          temp_(TempNameFor(file)),
          stream_(rt::MakeRef<BufferedWriteStream>(
              rt::MakeRef<rt::FileStream>(temp_, rt::FileMode::Create, rt::FileAccess::Write))) {}
    ~TempFile() {
        // The stream is closed before the file is removed. After a Commit() this close does
        // nothing and the file is left alone.
        CloseQuietly(stream_.get());
        if (!committed_) {
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }
    rt::Stream& stream() { return *stream_; }
    // Writes out the bytes and puts the file in place of the old one.
    void Commit() {
        // Closing writes out the last gathered bytes. If that raises, the rename is not reached
        // and the old file stays in place.
        stream_->Close();
        std::error_code ec;
        fs::rename(temp_, file_, ec);
        if (ec) throw rt::IOException("Could not replace '" + file_ + "': " + ec.message());
        // Set last, so that a failed rename still makes the destructor remove the temporary file.
        committed_ = true;
    }

private:
    std::string file_;
    std::string temp_;
    rt::Ref<rt::Stream> stream_;
    bool committed_ = false;
};

bool SaveWhole(const std::string& file, std::span<const uint8_t> bytes) {
    try {
        PrepareFolder(file);
        TempFile temp(file);
        temp.stream().Write(bytes);
        temp.Commit();
        return true;
    } catch (const std::exception& e) {
        // By the time the handler runs, unwinding has destroyed the TempFile, so the temporary
        // file has been dealt with before the failure is logged.
        LogWriteFailure(file, e);
        return false;
    }
}

// [SECTION] Folder walks

struct Listing {
    std::vector<fs::path> files;    // regular files, also through a link
    std::vector<fs::path> folders;  // real folders only, never a link
};

Listing List(const fs::path& dir) {
    Listing out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        // The entry's own type decides about folders and the type behind a link decides about
        // files. A link to a file is therefore listed as a file, while a link to a folder lands in
        // neither list.
        const fs::file_status own = e.symlink_status(ec);
        if (ec) continue;
        if (fs::is_directory(own)) out.folders.push_back(e.path());
        else if (fs::is_regular_file(e.status(ec)) && !ec) out.files.push_back(e.path());
    }
    // Directory iteration has no set order; sorting makes the walks, and the calls to their
    // filters, repeatable.
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

// Looks at the path itself and not through a link, so a linked folder, a missing path and a failed
// query give false.
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

void CopyOne(const fs::path& from, const std::string& destination) {
    const size_t slash = destination.find_last_of('/');
    // The folder is taken from the final destination, because a callback may have moved the file
    // somewhere else.
    if (slash != std::string::npos && slash > 0) fs::create_directories(destination.substr(0, slash));
    fs::copy_file(from, destination, fs::copy_options::overwrite_existing);
}

void CopyRewriting(const fs::path& source, const fs::path& target, const CopyFolderFunc& fun) {
    if (!IsFolder(source)) return;
    Listing list;
    try {
        list = List(source);
    } catch (const std::exception&) {
        return;  // an unreadable folder is passed over like a failing copy
    }
    for (const fs::path& f : list.files) {
        // A fresh, changeable string for each file: what the callback writes into it affects this
        // one copy, while subfolders go on from the unchanged `target`. The callback runs outside
        // the try block, so its own exceptions reach the caller.
        std::string destination = Slashes((target / f.filename()).string());
        if (fun && !fun(destination)) continue;
        try {
            CopyOne(f, destination);
        } catch (const std::exception&) {
        }
    }
    // Folders are made by CopyOne() when a file needs them, so a source folder with no copied file
    // leaves no empty folder behind.
    for (const fs::path& d : list.folders) CopyRewriting(d, target / d.filename(), fun);
}

void CopyFiltered(const fs::path& source, const fs::path& target, const CopyFolderPredicate& fun) {
    if (!IsFolder(source)) return;
    // Neither the listing nor the copies are guarded here: the first error ends the whole walk,
    // and files copied before it remain.
    const Listing list = List(source);
    for (const fs::path& f : list.files) {
        const std::string destination = Slashes((target / f.filename()).string());
        if (fun && !fun(destination)) continue;
        CopyOne(f, destination);
    }
    for (const fs::path& d : list.folders) CopyFiltered(d, target / d.filename(), fun);
}

void DeleteTree(const fs::path& dir) {
    // The entries are gathered before anything is deleted, so the iterator does not run over a
    // folder that is changing. An entry whose type cannot be read is treated as a file.
    std::vector<fs::path> entries;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        if (fs::is_directory(e.symlink_status(ec))) folders.push_back(e.path());
        else entries.push_back(e.path());  // files and links (the link itself)
    }
    for (const fs::path& f : entries) fs::remove(f);
    for (const fs::path& d : folders) DeleteTree(d);
    std::error_code ec;
    fs::remove(dir, ec);  // a folder that cannot go stays
}

void RemoveBelow(const fs::path& source, const fs::path& target, const FileNamePredicate& fun) {
    // Both sides have to be real folders, so a branch that the target lacks is left out with
    // everything below it.
    if (!IsFolder(source) || !IsFolder(target)) return;
    const Listing list = List(source);
    for (const fs::path& f : list.files) {
        const std::string name = f.filename().string();
        if (fun && !fun(name)) continue;
        const fs::path t = target / name;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(t, ec);
        // A folder that carries the name of a source file stays, whereas a link of that name is
        // removed as a link.
        if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
        fs::remove(t, ec);
    }
    for (const fs::path& d : list.folders) RemoveBelow(d, target / d.filename(), fun);
}

}  // namespace

// [SECTION] Streams

StreamDataSource::~StreamDataSource() { CloseQuietly(stream_.get()); }

void StreamDataSource::Release() {
    if (!stream_) return;
    // The member is emptied before the close, so if Close() raises, the destructor does not close
    // the stream a second time. GetSource() must not be called after this, as it dereferences the
    // member.
    rt::Ref<rt::Stream> s = std::move(stream_);
    stream_ = {};
    s->Close();
}

rt::Ref<rt::Stream> OpenFileStream(const std::string& file) {
    return rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::ReadWrite);
}

void ReadByFile(const std::string& file, const OpenStreamFunc& openStream, const ReaderFunc& onReader) {
    // Declared outside the try block so that the close at the end is reached after success and
    // after a logged failure alike.
    rt::Ref<rt::Stream> stream;
    try {
        stream = openStream ? openStream(file) : OpenFileStream(file);
        if (!stream) return;
        // An empty callback is raised like any other failure, so it is logged and the opened
        // stream is still closed.
        if (!onReader) throw rt::NullReferenceException();
        rt::BinaryReader reader(*stream);
        onReader(reader);
    } catch (const std::exception& e) {
        Log::Exception(e);
        Log::Error("{0} ReadByFile Error!", file);
    } catch (...) {
        Log::Exception(std::current_exception());
        Log::Error("{0} ReadByFile Error!", file);
    }
    CloseQuietly(stream.get());
}

void ReadByStream(rt::Ref<rt::Stream> stream, const ReaderFunc& onReader) {
    try {
        // Null is raised inside the try block to be logged there; the close at the end accepts
        // null.
        if (!stream) throw rt::NullReferenceException();
        if (!onReader) throw rt::NullReferenceException();
        rt::BinaryReader reader(*stream);
        onReader(reader);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    CloseQuietly(stream.get());
}

// [SECTION] Whole files

bool SaveToFile(const std::string& file, const WriterFunc& onWriter) {
    try {
        // A folder or temporary file that cannot be made is a logged failure too.
        PrepareFolder(file);
        TempFile temp(file);
        // The temporary file exists by now; raising here makes its destructor remove it.
        if (!onWriter) throw rt::NullReferenceException();
        rt::BinaryWriter writer(temp.stream());
        onWriter(writer);
        // Reached only when the callback has returned. An exception from it skips the commit, so
        // half-written content does not replace the earlier file.
        temp.Commit();
        return true;
    } catch (const std::exception& e) {
        LogWriteFailure(file, e);
    } catch (...) {
        Log::Exception(std::current_exception());
        Log::Error("{0} Writer Error!", file);
    }
    return false;
}

bool SaveToFile(const std::string& file, std::span<const uint8_t> bytes) { return SaveWhole(file, bytes); }

bool SaveToFile(const std::string& file, std::string_view text) {
    // The length comes from the view, so zero bytes inside the text are kept and no terminator is
    // written.
    return SaveWhole(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string GetUpdateTempPath(std::string_view filename) {
    // No separator is added before "UpdateTemp", so the cache path has to end with one.
    std::string path = engine::AppFolders::temporaryCachePath() + "UpdateTemp";
    if (!filename.empty()) (path += '/') += filename;
    return path;
}

// [SECTION] Folders

void CopyFolder(const std::string& direcSource, const std::string& direcTarget, const CopyFolderFunc& fun) {
    CopyRewriting(direcSource, direcTarget, fun);
}

void CopyFolder(const std::string& direcSource, const std::string& direcTarget, const CopyFolderPredicate& fun) {
    CopyFiltered(direcSource, direcTarget, fun);
}

void DeleteFolder(std::string dir) {
    // Without its slash, "a/b/" leads to "a/b.meta" beside the folder, and a link is seen as a
    // link instead of being followed. A lone "/" becomes empty and ends the call.
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (dir.empty() || !IsFolder(dir)) return;
    DeleteTree(dir);
    // Reached when DeleteTree() has not raised, so a walk that was cut short leaves the ".meta"
    // file.
    const std::string meta = dir + ".meta";
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(meta, ec))) fs::remove(meta);
}

void RemoveFile(const std::string& direcSource, const std::string& direcTarget, const FileNamePredicate& fun) {
    RemoveBelow(direcSource, direcTarget, fun);
}

// [SECTION] Zip

void WinZipPackZip(std::string srcpath, std::string dstfile) {
    // The trailing separator has to go before the names are derived: "out/res/" becomes "out/res",
    // which gives the archive "out/res.zip" and the top folder "res".
    if (!srcpath.empty() && (srcpath.back() == '/' || srcpath.back() == '\\')) srcpath.pop_back();
    srcpath = Slashes(std::move(srcpath));
    if (dstfile.empty()) dstfile = srcpath + ".zip";
    dstfile = Slashes(std::move(dstfile));

    // A missing source raises before the old archive is touched.
    if (!IsFolder(srcpath)) throw rt::IOException("Could not find a part of the path '" + srcpath + "'.");

    std::error_code ec;
    if (fs::exists(fs::symlink_status(dstfile, ec))) {
        fs::remove(dstfile);
    } else {
        const size_t slash = dstfile.find_last_of('/');
        if (slash != std::string::npos && slash > 0) fs::create_directories(dstfile.substr(0, slash));
    }

    // Every file below the folder, never through a link to a folder.
    std::vector<std::string> files;
    // The iterator's default options do not enter linked folders. Links to regular files pass the
    // test below and are packed with the content they point to.
    for (auto it = fs::recursive_directory_iterator(srcpath); it != fs::recursive_directory_iterator(); ++it) {
        std::error_code sec;
        if (fs::is_regular_file(it->status(sec)) && !fs::is_directory(it->symlink_status(sec)))
            files.push_back(it->path().string());
    }
    // Sorting gives the archive entries a repeatable order.
    std::sort(files.begin(), files.end());

    const size_t slash = srcpath.find_last_of('/');
    const std::string top = slash == std::string::npos ? srcpath : srcpath.substr(slash + 1);
    const fs::path archive = fs::absolute(dstfile);

    engine::ZipWriter zip;
    // Records that this call created the archive, so a failed Open() does not lead to the removal
    // of something else at that path.
    bool opened = false;
    try {
        if (!zip.Open(dstfile)) throw rt::IOException("Could not create the zip archive '" + dstfile + "'.");
        opened = true;
        for (const std::string& f : files) {
            // The archive may lie inside the folder it packs.
            std::error_code eq;
            if (fs::equivalent(f, archive, eq)) continue;
            // The offset skips the source path and its slash: for "out/res" and the file
            // "out/res/a/b.txt" it is 8, and the entry is named "res/a/b.txt".
            const std::string name = top + "/" + Slashes(f.substr(srcpath.size() + 1));
            StreamDataSource source(rt::FileStream::OpenRead(f));
            if (!zip.Add(name, source.GetSource(), true))
                throw rt::IOException("Could not add '" + f + "' to the zip archive '" + dstfile + "'.");
            // Closed by hand so that an error while closing raises; the destructor would swallow
            // it.
            source.Release();
        }
        if (!zip.Close()) throw rt::IOException("Could not finish the zip archive '" + dstfile + "'.");
    } catch (...) {
        // A cut-short archive would look like a smaller, valid one.
        zip.Close();
        // The error-code form keeps a failed removal from replacing the exception that is rethrown
        // next.
        if (opened) fs::remove(dstfile, ec);
        throw;
    }
}

}  // namespace Utility
