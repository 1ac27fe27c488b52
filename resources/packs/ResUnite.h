#pragma once
// The resource-set reader over pack archives laid over each other: the
// archives are read into one name table, later ones hiding earlier ones, and
// released; only locations are kept.
#include <memory>
#include <vector>

#include "resources/packs/Archive.h"
#include "resources/packs/IPackRead.h"
#include "resources/packs/OrderedMap.h"

namespace BF {

class ResUnite final : public IPackRead {
public:
    using Res = detail::Res;

    // Walks the archives from the last to the first; the first copy of a name wins.
    explicit ResUnite(std::vector<std::unique_ptr<Archive>> zips);

    rt::Ref<rt::Stream> FindBaseStream(const std::string& file, int32_t& lenght) override;
    std::optional<std::string> Find(const std::string& file, int32_t& offset, int32_t& lenght) override;
    void Find(const std::string& file, const OnLoadEnd& onloadEnd) override;
    void Release() override { ResList.Clear(); }
    bool IsExistFile(const std::string& file) override { return ResList.Contains(file); }
    void EachAllFile(const std::function<void(const std::string&)>& files) override;

    const OrderedMap<Res>& list() const noexcept { return ResList; }

private:
    OrderedMap<Res> ResList;
};

}  // namespace BF
