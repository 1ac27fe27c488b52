/*
 * Serializes bundle and atlas records into byte arrays made of a string table followed by records
 * that refer to it by index. Each writer fills a separate body while Strings hands out indices,
 * and Finish then puts the table in front. Finish has to come last, because the table is complete
 * only once the whole body has been built.
 */
#include "resources/assets/AssetTableWriter.h"

#include "core/util/BinaryWRExtensions.h"

namespace BF {

namespace {
// Gives a byte vector the Write method the varint encoder calls. It holds a reference, so the
// vector must outlive it.
struct Sink {
    std::vector<uint8_t>& out;
    void Write(uint8_t b) { out.push_back(b); }
};
}  // namespace

void AssetTableWriter::WriteVarint(std::vector<uint8_t>& out, int32_t value) {
    Sink sink{out};
    BinaryWRExtensions::Write7BitEncodedInt(sink, value);
}

// The current list size is the candidate index and is kept only for a new string. Entering "a",
// "b", "a" returns 0, 1, 0.
int32_t AssetTableWriter::Strings::Index(const std::string& s) {
    auto [it, added] = index_.try_emplace(s, int32_t(list_.size()));
    if (added) list_.push_back(s);
    return it->second;
}

std::vector<uint8_t> AssetTableWriter::Strings::Finish(const std::vector<uint8_t>& body) const {
    std::vector<uint8_t> out;
    WriteVarint(out, int32_t(list_.size()));
    for (const std::string& s : list_) {
        // The length counts bytes, not characters, so a reader can skip a string without decoding
        // it.
        WriteVarint(out, int32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One bundle "ui" with asset "a" and dependency "atlas" gives the strings a=0, ui=1, atlas=2 and
// the body values 1, 1, 1, 0, 1, 2.
std::vector<uint8_t> AssetTableWriter::AllAssets(const std::vector<Bundle>& bundles) {
    Strings strings;
    // Asset paths first, so that the group folders see them in bundle order.
    for (const Bundle& b : bundles)
        for (const std::string& a : b.assets) strings.Index(a);
    std::vector<uint8_t> body;
    WriteVarint(body, int32_t(bundles.size()));
    for (const Bundle& b : bundles) {
        WriteVarint(body, strings.Index(b.name));
        WriteVarint(body, int32_t(b.assets.size()));
        for (const std::string& a : b.assets) WriteVarint(body, strings.Index(a));
        WriteVarint(body, int32_t(b.dependencies.size()));
        for (const std::string& d : b.dependencies) WriteVarint(body, strings.Index(d));
    }
    return strings.Finish(body);
}

// The sections follow each other without markers, so a reader must take atlases, assets and
// sprites in this order, each led by its count.
std::vector<uint8_t> AssetTableWriter::AtlasInfo(const std::vector<Atlas>& atlases,
                                                 const std::vector<AssetAtlases>& assets,
                                                 const std::vector<Sprite>& sprites) {
    Strings strings;
    std::vector<uint8_t> body;
    WriteVarint(body, int32_t(atlases.size()));
    for (const Atlas& a : atlases) {
        WriteVarint(body, strings.Index(a.atlas));
        WriteVarint(body, int32_t(a.sprites.size()));
        for (const std::string& s : a.sprites) WriteVarint(body, strings.Index(s));
    }
    WriteVarint(body, int32_t(assets.size()));
    for (const AssetAtlases& a : assets) {
        WriteVarint(body, strings.Index(a.asset));
        WriteVarint(body, int32_t(a.atlases.size()));
        for (const std::string& s : a.atlases) WriteVarint(body, strings.Index(s));
    }
    WriteVarint(body, int32_t(sprites.size()));
    for (const Sprite& s : sprites) {
        WriteVarint(body, strings.Index(s.assetPath));
        // Sizes are stored as plain values, not as string indices.
        WriteVarint(body, s.width);
        WriteVarint(body, s.height);
    }
    return strings.Finish(body);
}

}  // namespace BF
