/*
 * Turns the public atlas, asset and sprite lists into one byte array in two passes. The first
 * gives each distinct text an index, and the second writes the text table and then the records
 * using those indices.
 */
#include "resources/assets/AtlasInfoWriter.h"

#include <unordered_map>

#include "runtime/BinaryWriter.h"
#include "runtime/Stream.h"

namespace BF {

std::vector<uint8_t> AtlasInfoWriter::ToBytes() const {
    std::vector<std::string> texts;
    std::unordered_map<std::string, int32_t> index;
    auto use = [&](const std::string& s) {
        auto [it, added] = index.emplace(s, int32_t(texts.size()));
        if (added) texts.push_back(s);
        return it->second;
    };
    // This pass must visit every text the second one looks up, since index.at throws for a text
    // that was not entered. Its order also fixes the order of the table.
    for (auto& [atlas, list] : atlases) {
        use(atlas);
        for (auto& s : list) use(s);
    }
    for (auto& [asset, list] : assets) {
        use(asset);
        for (auto& s : list) use(s);
    }
    for (auto& s : sprites) use(s.assetPath);

    rt::MemoryStream out;
    rt::BinaryWriter w(out);
    w.Write7BitEncodedInt(int32_t(texts.size()));
    for (auto& t : texts) w.Write(std::string_view(t));
    // Both lists have the same type and layout, so one loop writes them, atlases first.
    for (auto* section : {&atlases, &assets}) {
        w.Write7BitEncodedInt(int32_t(section->size()));
        for (auto& [key, list] : *section) {
            w.Write7BitEncodedInt(index.at(key));
            w.Write7BitEncodedInt(int32_t(list.size()));
            for (auto& s : list) w.Write7BitEncodedInt(index.at(s));
        }
    }
    w.Write7BitEncodedInt(int32_t(sprites.size()));
    for (auto& s : sprites) {
        w.Write7BitEncodedInt(index.at(s.assetPath));
        w.Write7BitEncodedInt(s.width);
        w.Write7BitEncodedInt(s.height);
    }
    return out.ToArray();
}

}  // namespace BF
