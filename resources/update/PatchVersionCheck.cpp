/*
 * Filters the server's patch list by type and version and hands the matches back oldest first. The
 * short Load only fetches the list and passes it to the other one.
 */
#include "resources/update/PatchVersionCheck.h"

#include <algorithm>

#include "resources/update/ABServerInfo.h"
#include "runtime/Format.h"

namespace BF {

std::string PatchVersionCheck::Data::ToString() const {
    return rt::Format("type:{0} version:{1} url:{2} crc32:{3} size:{4} isZip:{5}", type,
                      version ? version->ToString() : std::string(), url, crc32, size, isZip);
}

void PatchVersionCheck::Load(const std::optional<Version>& current, std::vector<Data>& datas, const std::string& type) {
    auto info = ABServerInfo::current();
    Load(current, datas, type, info->patchs ? &*info->patchs : nullptr);
}

void PatchVersionCheck::Load(const std::optional<Version>& current, std::vector<Data>& datas, const std::string& type,
                             const std::vector<Data>* patchs) {
    if (!patchs) return;
    for (const Data& d : *patchs) {
        if (d.type != type) continue;
        // With 1.2 as current, a patch for 1.2 is skipped and one for 1.3 is kept.
        if (current && CompareVersions(d.version ? &*d.version : nullptr, &*current) <= 0) continue;
        datas.push_back(d);
    }
    // Counts and sorts the whole vector, including what the caller had in it before. Equal
    // versions keep their order.
    if (datas.size() >= 2)
        std::stable_sort(datas.begin(), datas.end(), [](const Data& a, const Data& b) {
            return CompareVersions(a.version ? &*a.version : nullptr, b.version ? &*b.version : nullptr) < 0;
        });
}

}  // namespace BF
