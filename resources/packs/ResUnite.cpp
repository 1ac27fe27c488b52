/*
 * Flattens a stack of packs into one table from name to file, offset and size. The constructor
 * does this once; lookups then read only the table, and streams open from the stored location,
 * since the archives are already released.
 */
#include "resources/packs/ResUnite.h"

namespace BF {

ResUnite::ResUnite(std::vector<std::unique_ptr<Archive>> zips) {
    // With {base, patch} the patch is read first, so its copy of a shared name is already in the
    // table when base is read and base's copy is skipped. The walk order follows from this: the
    // patch's names, then those only base has.
    for (auto it = zips.rbegin(); it != zips.rend(); ++it) {
        Archive* archive = it->get();
        if (!archive) continue;
        if (const auto* items = archive->fileItems()) {
            ResList.Reserve(ResList.Count() + items->size());
            // One handle for every entry of the pack.
            const rt::Ref<PackFile> file = PackFile::Open(archive->data_file());
            for (const Archive::FileItem& item : *items) {
                if (ResList.Contains(item.name)) continue;
                const int64_t offset = int64_t(archive->data_offset()) + item.offset;
                if (offset > INT32_MAX) continue;  // beyond what a location can name
                ResList.Add(item.name, Res{archive->data_file(), int32_t(offset), item.size, file});
            }
        } else if (const auto& list = archive->filelist()) {
            list->fileToCrc32.ForEach([&](const std::string& name, const FileList::InfoRef& info) {
                if (ResList.Contains(name) || !archive->onGetFileItem()) return;
                auto res = archive->onGetFileItem()(name);
                if (!res) return;
                // A pack made by GetArchiveByStreamingAsset gives its locations with size 0, so
                // the size has to come from the list.
                res->size = info->size;
                ResList.Add(name, std::move(*res));
            });
        }
        archive->Release();
    }
}

rt::Ref<rt::Stream> ResUnite::FindBaseStream(const std::string& file, int32_t& lenght) {
    lenght = 0;
    const Res* res = ResList.Find(file);
    if (!res) return {};
    lenght = res->size;
    return res->GetStream();
}

std::optional<std::string> ResUnite::Find(const std::string& file, int32_t& offset, int32_t& lenght) {
    const Res* res = ResList.Find(file);
    if (!res) {
        offset = lenght = 0;
        return std::nullopt;
    }
    offset = res->offset;
    lenght = res->size;
    return res->pag;
}

void ResUnite::Find(const std::string& file, const OnLoadEnd& onloadEnd) {
    int32_t offset = 0, lenght = 0;
    auto path = Find(file, offset, lenght);
    if (onloadEnd) onloadEnd(path, offset, lenght);
}

// Keys() copies the names first, so the callback may change the table, even through Release.
void ResUnite::EachAllFile(const std::function<void(const std::string&)>& files) {
    for (const std::string& name : ResList.Keys()) files(name);
}

}  // namespace BF
