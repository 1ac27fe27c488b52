// The bundle table "allassets" from arbitrary bytes: every input ends in a
// table or one of the format errors, with the stream closed; what was read
// writes out and reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"

namespace {
using fuzz::Check;

// Bundle name -> (assets in table order, dependencies).
std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> Snapshot() {
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> out;
    BF::ABManager::ForEachAssetPath([&](const std::string& path) {
        out[*BF::ABManager::AssetToAssetBundle.Find(path)].first.push_back(path);
    });
    BF::ABManager::Dependencies.ForEach([&](const std::string& bundle, const BF::ABManager::Names& deps) {
        out[bundle].second = *deps;
    });
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log::Set(nullptr);  // duplicate group members are logged; keep the run quiet
    auto in = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(data, size));
    bool ok = true;
    try {
        BF::ABManager::Initialize(in);
    } catch (const std::exception&) {
        ok = false;
    }
    Check(in->IsClosed());
    BF::IntGroup::Clear();
    if (!ok) return 0;

    const auto first = Snapshot();
    std::vector<BF::AssetTableWriter::Bundle> bundles;
    for (const auto& [name, content] : first) bundles.push_back({name, content.first, content.second});
    const std::vector<uint8_t> bytes = BF::AssetTableWriter::AllAssets(bundles);
    auto again = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes));
    BF::ABManager::Initialize(again);
    BF::IntGroup::Clear();
    Check(Snapshot() == first);
    return 0;
}
