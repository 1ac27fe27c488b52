// The three steps over one patch set: download, unzip, merge.
#include <algorithm>
#include <filesystem>

#include "core/log/Log.h"
#include "core/util/UtilityFile.h"
#include "engine/files/ZipArchive.h"
#include "resources/packs/Archive.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/PackBuilder.h"
#include "resources/packs/PackCheck.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/transfer/FileList.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/PatchUnite.h"
#include "resources/update/UpdateText.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"
#include "runtime/FileStream.h"
#include "runtime/GZipStream.h"

namespace BF {

namespace {

namespace fs = std::filesystem;

// A patch may come without a version; messages then show an empty text in its place.
std::string VersionText(const PatchVersionCheck::Data& patch) {
    return patch.version ? patch.version->ToString() : std::string();
}

// A failed deletion is logged and swallowed. The cleanup code below calls this inside catch
// blocks, where a second exception would hide the first.
void Delete(const std::string& file) {
    try {
        FileCache::FileDelete(file);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

// The merge result's name: a stable hash of the pack path.
std::string ResultName(const std::string& pack) {
    // The same pack path always gives the same name, so what a broken-off merge left behind is
    // found and deleted when the next one starts.
    Crc32 crc;
    crc.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pack.data()), pack.size()));
    return std::to_string(crc.Value());
}

// The file name of a URL's last step, without query, fragment and extension.
std::string_view UrlFileName(std::string_view url) {
    // The query goes first, so a slash or dot in it cannot mislead the searches:
    // "h/p/a.b.zip?v=1/2" gives "a.b". A leading dot is not taken for an extension. The result is
    // a view into `url` and must not outlive it.
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view name = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

}  // namespace

std::string VersionUpdate_PatchInfoCheck::GetUpdateTempPath(const std::string& name) {
    return Utility::GetUpdateTempPath(name);
}

std::optional<std::string> VersionUpdate_PatchInfoCheck::DownFileName(const std::string& type,
                                                                      const PatchVersionCheck::Data& patch) {
    // Type "k", URL "h/a.zip" and CRC-32 5 give "k_a_5.zip" for a zip. With the CRC-32 in the
    // name, a changed patch under the same URL gets a new file and is not mixed up with an old
    // partial download.
    std::string file = type + "_" + std::string(UrlFileName(patch.url)) + "_" + std::to_string(patch.crc32) + (patch.isZip ? ".zip" : "");
    // A slash is refused even in an otherwise acceptable path, as `type` could bring one in and
    // the file has to lie directly in the update folder.
    if (!IsSafeResourcePath(file) || file.find('/') != std::string::npos) {
        Log::Error("patch url:{0} type:{1} gives no file name of the update folder, refused!", patch.url, type);
        return std::nullopt;
    }
    return file;
}

int64_t VersionUpdate_PatchInfoCheck::GetTotalSize(const PatchInfo& patchInfo) {
    int64_t total = 0;
    for (const auto& p : patchInfo.patchs) total += p.size;
    return total;
}

int64_t VersionUpdate_PatchInfoCheck::DownInfo::GetCurrentSize(
    const std::vector<PatchVersionCheck::Data>&) const {
    int64_t size = receivedBefore;
    // A negative byte count is taken as 0, so the progress never falls below what the finished
    // patches add up to.
    if (currentHttpDown) size += std::max<int64_t>(currentHttpDown->bytesDownloaded(), 0);
    return size;
}

rt::Routine VersionUpdate_PatchInfoCheck::DownPatching(std::shared_ptr<PatchInfo> set, std::shared_ptr<DownInfo> info) {
    // The state is reset here so that another attempt with the same objects starts from zero.
    info->currentPack.reset();
    info->currentPatchIndex = 0;
    info->currentHttpDown = nullptr;
    info->receivedBefore = 0;
    set->localFiles.clear();
    for (size_t i = 0; i < set->patchs.size(); ++i) {
        // A copy, so the values stay the same across the yields below.
        const PatchVersionCheck::Data patch = set->patchs[i];
        // Counted from 1; 0 means that no patch has been started.
        info->currentPatchIndex = int32_t(i + 1);
        info->currentPack = patch;
        if (patch.url.empty()) {
            info->Error(update::Tr("补丁:{0} 下载路径没有配置!", VersionText(patch)));
            co_return;
        }
        const auto name = DownFileName(set->key, patch);
        if (!name) {
            info->Error(update::Tr("补丁:{0}:{1} 下载失败! error:{2}", VersionText(patch), patch.url, "bad file name"));
            co_return;
        }
        const std::string local = GetUpdateTempPath(*name);
        // Added before a possible skip, because Unpacking pairs `localFiles[i]` with `patchs[i]`.
        set->localFiles.push_back(local);
        // An unpacked file gets its final name only once it is complete, so its presence means an
        // earlier attempt finished this patch. Its zip may be gone by then, and the download is
        // skipped while its size still counts as received.
        if (patch.isZip && FileSys::Exists(CheckUnFile(local))) {
            info->receivedBefore += std::max<int64_t>(patch.size, 0);
            continue;
        }

        HttpDownRef http = HttpFactory::Down(patch.url, local, 0, true);
        info->currentHttpDown = http;
        while (!http->isDone()) co_yield nullptr;
        if (http->error()) {
            // What was fetched stays: the next attempt resumes it with a
            // range request (the downloader leaves no empty file). Only a
            // CRC-32 mismatch below deletes it.
            info->currentHttpDown = nullptr;
            info->Error(update::Tr("补丁:{0}:{1} 下载失败! error:{2}", VersionText(patch), patch.url,
                                   http->reason()));
            co_return;
        }
        info->currentHttpDown = nullptr;
        info->receivedBefore += std::max<int64_t>(http->size(), 0);
        // A stated CRC-32 of 0 switches the comparison off.
        if (patch.crc32 != 0 && patch.crc32 != http->crc32()) {
            // The size is read before the deletion, since the message below reports it.
            int64_t size = 0;
            FileSys::GetFileSize(local, size);
            Delete(local);
            info->Error(update::Tr("补丁:{0} md5效验失败! httpcrc32:{1} realcrc32:{2} patchfile:{3} fileSize:{4}",
                                   patch.url, patch.crc32, http->crc32(), local, size));
            co_return;
        }
    }
    info->currentHttpDown = nullptr;
}

rt::Routine VersionUpdate_PatchInfoCheck::Unpacking(std::shared_ptr<PatchInfo> set, std::shared_ptr<UnpackInfo> info) {
    info->currentPatchIndex = 0;
    info->currentPack.reset();
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < set->patchs.size() && i < set->localFiles.size(); ++i) {
        const PatchVersionCheck::Data patch = set->patchs[i];
        info->currentPatchIndex = int32_t(i + 1);
        info->currentPack = patch;
        if (!patch.isZip) continue;
        const std::string zip = set->localFiles[i];
        const std::string unfile = CheckUnFile(zip);
        // Replaced even when the unpacked file already exists, because UnitePatch reads its
        // patches from this list.
        set->localFiles[i] = unfile;
        if (FileSys::Exists(unfile)) continue;
        // Allocated at the first zip that really needs unpacking and then reused. It lives in this
        // frame, so the span given to DecompressZip stays valid while that task runs.
        if (buffer.empty()) buffer.resize(UnzipBufferSize);
        info->decormpressInfo->size.store(patch.size, std::memory_order_relaxed);
        info->decormpressInfo->file(std::string(UrlFileName(patch.url)));
        // After calling this callback DecompressZip rethrows, so the exception also leaves this
        // coroutine through MoveNext. Whoever drives it has to expect that besides the recorded
        // error.
        auto task = DecompressZip(zip, unfile, buffer, info->decormpressInfo, [info, unfile] {
            Delete(unfile);
            info->Error(update::Tr("硬盘空间不足，安装补丁失败!请清理部分空间后再尝试!"));
        });
        while (task.MoveNext()) co_yield nullptr;
    }
}

rt::Routine VersionUpdate_PatchInfoCheck::DecompressZip(std::string file, std::string unfile, std::span<uint8_t> zip_bytes,
                                                        std::shared_ptr<DecormpressInfo> info, std::function<void()> error) {
    // Bytes go to the ".temp" file and the real name is given only at the end, so an interrupted
    // run cannot leave a partial file that looks finished.
    const std::string temp = unfile + ".temp";
    Delete(temp);
    Delete(unfile);
    std::unique_ptr<engine::ZipArchive> zip;
    std::unique_ptr<engine::ZipInflateStream> entry;
    rt::Ref<rt::FileStream> out;
    uint64_t declared = 0, compressed = 0;
    // The streams and the archive are released before the files are deleted, since Windows may
    // refuse to delete a file that is still open. The caller's callback comes last, when the
    // cleanup is done.
    auto fail = [&] {
        entry.reset();
        if (out) out->Close();
        zip.reset();
        Delete(unfile);
        Delete(temp);
        if (error) error();
    };
    try {
        zip = engine::ZipArchive::OpenFile(file);
        if (!zip || !zip->ok() || zip->entries().empty()) throw rt::InvalidDataException("zip:" + file + " has no entry");
        // Only the first entry is unpacked; further entries in the zip are ignored.
        const engine::ZipEntry& first = zip->entries().front();
        declared = first.uncompressedSize;
        compressed = first.compressedSize;
        entry = zip->OpenStream(first);
        if (!entry) throw rt::InvalidDataException("zip:" + file + " entry " + first.name + " cannot be read");
        // CreateNew refuses an existing file, which is why leftovers are deleted at the start.
        out = rt::MakeRef<rt::FileStream>(temp, rt::FileMode::CreateNew, rt::FileAccess::Write);
    } catch (...) {
        fail();
        throw;
    }
    info->current.store(0, std::memory_order_relaxed);
    uint64_t done = 0;
    for (;;) {
        int64_t n = 0;
        try {
            // A negative result means damaged data, 0 the end of the entry, and a positive one the
            // number of bytes placed in the buffer.
            n = entry->Read(zip_bytes.data(), zip_bytes.size());
            if (n < 0) throw rt::InvalidDataException("zip:" + file + " damaged");
            if (n == 0) break;
            out->Write(std::span<const uint8_t>(zip_bytes.data(), size_t(n)));
            out->Flush();
        } catch (...) {
            fail();
            throw;
        }
        done += uint64_t(n);
        // Zip bytes consumed, in proportion to the bytes inflated.
        const double part = declared ? double(done) / double(declared) : 1.0;
        // With 1000 bytes declared, 400 compressed and 250 inflated so far, the part is 0.25 and
        // the progress 100. A declared size of 0 counts as complete and avoids a division by zero.
        info->current.store(int64_t(part * double(compressed)), std::memory_order_relaxed);
        co_yield nullptr;
    }
    // `size` is the patch's stated size, which can differ from the entry's compressed size, so the
    // progress is set to it outright to end at full.
    info->current.store(info->size.load(std::memory_order_relaxed), std::memory_order_relaxed);
    try {
        entry.reset();
        out->Close();
        zip.reset();
        // Archive and output are closed by now, as an open file may resist deletion or renaming on
        // Windows. The zip is gone before the rename, so if the rename fails the patch has to be
        // downloaded again.
        Delete(file);
        fs::rename(temp, unfile);
    } catch (...) {
        fail();
        throw;
    }
}

rt::Routine VersionUpdate_PatchInfoCheck::UnitePatch(std::shared_ptr<PatchInfo> set, std::shared_ptr<PatchUniteInfo> info) {
    const std::string pack = set->file;
    const std::string result = GetUpdateTempPath(ResultName(pack));
    Delete(result);
    // The merge object is kept in `info`, where others can reach it while the merge runs. The
    // local copy of the pointer keeps it alive if `info` is given another one.
    if (!info->pu) info->pu = std::make_shared<PatchUnite>();
    std::shared_ptr<PatchUnite> pu = info->pu;
    if (ResourcesPack::Instance())
        pu->isRemove = [](const std::string& name) { return !ResourcesPack::IsExistFile(name); };
    // The patches are added in the order of the list, so that order must be kept by the earlier
    // steps.
    for (const std::string& f : set->localFiles) pu->AddPatch(f, "");
    {
        auto task = pu->Start(result, {pack});
        bool failed = false;
        try {
            while (task.MoveNext()) co_yield nullptr;
        } catch (const std::exception& e) {
            Log::Exception(e);
            failed = true;
        }
        // A merge fails in three ways: it throws, it reports an error, or it stops without being
        // done.
        if (failed || pu->error() || !pu->isDone()) {
            Delete(result);
            // A patch or pack whose table cannot be read is no full disk:
            // the merge's own reason is given then.
            const std::optional<std::string> own = pu->error();
            // The full-disk case is recognised by its text, so this literal must match the one the
            // merge uses; otherwise a full disk would be shown as a merge failure. A thrown
            // exception gets the disk message too.
            if (!failed && own && *own != update::Tr("安装补丁失败，请检测硬盘空间是否充足!"))
                info->Error(update::Tr("merging the patches failed: {0}", *own));
            else
                info->Error(update::Tr("硬盘空间不足，安装补丁失败!请清理部分空间后再尝试!"));
            co_return;
        }
    }
    // The result is checked before it replaces the pack: a patch whose
    // bytes were damaged though its stored CRC-32s were right is not
    // installed (the merge has deleted the patch files, so the next attempt
    // fetches them again) and the old pack stays.
    if (auto damage = PackCheck::VerifyFile(result)) {
        // The result is deleted so that a damaged pack does not stay in the update folder.
        Delete(result);
        info->Error(update::Tr("merged pack check failed, the patches are fetched again: {0}", *damage));
        co_return;
    }
    // One rename replaces the pack, so a failure keeps the old pack whole.
    try {
        fs::rename(result, pack);
        // Reached only when the rename has succeeded, because a throw jumps to the handler. The
        // old pack is then still in place and the merged file is deleted.
        PackFile::FilesChanged();
    } catch (const std::exception& e) {
        Log::Exception(e);
        Delete(result);
        info->Error(update::Tr("硬盘空间不足，安装补丁失败!请清理部分空间后再尝试!"));
    }
}

}  // namespace BF
