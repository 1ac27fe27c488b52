/*
 * Turns the openings of pipe pieces into link masks and answers which piece, turned which way,
 * fits a given mask. dirDatas enters each usable type once per direction it may take, filed by the
 * mask GetDirFlag gives; Find looks in that index, and Has caches whether Find has an answer. The
 * end-piece methods work apart from the index: they deal with the cells around an end that must
 * stay free, chosen by column parity.
 */
#include "grids/waterpipe/WaterPipeAsset.h"

#include <stdexcept>

#include "core/containers/CombineKey.h"
#include "core/log/Log.h"
#include "engine/math/Random.h"
#include "runtime/Format.h"

namespace BF {

namespace {
// The % operator keeps the sign of the left side, so -1 % 6 is -1; adding 6 gives direction 5.
int32_t Mod6(int32_t v) {
    const int32_t m = v % 6;
    return m < 0 ? m + 6 : m;
}
}  // namespace

// Openings 0 and 2 turned by 5 become 5 and 7 mod 6 = 1, so the mask is 32 + 2 = 34.
uint8_t WaterPipeAsset::Type::GetDirFlag(int32_t dir) const {
    uint8_t flag = 0;
    for (size_t i = 0; i < enters.Count(); ++i) flag = uint8_t(flag | (1u << Mod6(int32_t(enters[i]) + dir)));
    return flag;
}

// The list is made on the first request for a direction and kept, so a later change to enters does
// not show in it.
const std::vector<uint8_t>& WaterPipeAsset::Type::LinkDir(int32_t dir) {
    const size_t r = size_t(Mod6(dir));
    if (!madeLinkers[r]) {
        std::vector<uint8_t>& l = DirLinkers[r];
        l.clear();
        for (size_t i = 0; i < enters.Count(); ++i)
            l.push_back(uint8_t(Mod6(int32_t(enters[i]) + int32_t(r))));
        madeLinkers[r] = true;
    }
    return DirLinkers[r];
}

const rt::ArrayOf<uint8_t>& WaterPipeAsset::Type::GetEndNighbours(int32_t x, int32_t) const {
    return (x & 1) == 0 ? end_neighbours1 : end_neighbours2;
}

const rt::ArrayOf<engine::Vector2Int>& WaterPipeAsset::Type::GetEndOffset(int32_t x, int32_t) const {
    return (x & 1) == 0 ? end_offset1 : end_offset2;
}

void WaterPipeAsset::Type::EndEmptyPoint(const IHexmapInfo& hexmap, int32_t x, int32_t y,
                                         const std::function<void(int32_t, int32_t)>& callback) const {
    const rt::ArrayOf<uint8_t>& dirs = GetEndNighbours(x, y);
    const HexNeighbours& n = hexmap.GetNeighbours(x, y);
    for (size_t i = 0; i < dirs.Count(); ++i) {
        const uint8_t d = dirs[i];
        if (d >= 6) continue;  // not a direction: names no cell
        callback(x + n[d][0], y + n[d][1]);
    }
    const rt::ArrayOf<engine::Vector2Int>& offs = GetEndOffset(x, y);
    for (size_t i = 0; i < offs.Count(); ++i) callback(x + offs[i].x, y + offs[i].y);
}

bool WaterPipeAsset::Type::isCanSetEnd(const IHexmapInfo&, int32_t x, int32_t y, int32_t dir) const {
    const rt::ArrayOf<uint8_t>& dirs = GetEndNighbours(x, y);
    for (size_t i = 0; i < dirs.Count(); ++i)
        if (int32_t(dirs[i]) == dir) return false;
    return true;
}

bool WaterPipeAsset::Type::HasEndOffset(std::unordered_set<int32_t>& keys, int32_t x, int32_t y) const {
    const rt::ArrayOf<engine::Vector2Int>& offs = GetEndOffset(x, y);
    if (offs.Count() == 0) return false;
    // This loop tests every key before the next one adds any, so a refusal leaves the set
    // unchanged.
    for (size_t i = 0; i < offs.Count(); ++i)
        if (keys.count(CombineKey::CombineInt(x + offs[i].x, y + offs[i].y))) return true;
    for (size_t i = 0; i < offs.Count(); ++i)
        keys.insert(CombineKey::CombineInt(x + offs[i].x, y + offs[i].y));
    return false;
}

std::string WaterPipeAsset::Type::ToString() const {
    const engine::Sprite* s = sprite.get();
    // The address serves as identity here, so the text can differ from run to run.
    if (enters.Count() == 0 && !s) return std::to_string(int32_t(reinterpret_cast<uintptr_t>(this) >> 4));
    std::string text = s ? s->name() : std::string();
    text += "[";
    for (size_t i = 0; i < enters.Count(); ++i) {
        if (i) text += ",";
        text += std::to_string(int(enters[i]));
    }
    text += "]";
    return text;
}

int32_t WaterPipeAsset::Type::BadEnter() const {
    for (size_t i = 0; i < enters.Count(); ++i)
        if (enters[i] >= 6) return enters[i];
    return -1;
}

std::string WaterPipeAsset::Data::ToString() const {
    return rt::Format("dir:{0} index:{1} typeFlag:{2}", int32_t(dir), index, int32_t(typeFlag));
}

rt::Ref<WaterPipeAsset::Data> WaterPipeAsset::DirTypeInfo::Find(uint8_t mask) {
    const std::vector<rt::Ref<Data>>& exact = typeFlag[mask];
    if (!exact.empty()) return exact[size_t(engine::Random::Range(0, int32_t(exact.size())))];
    if (searched[mask] == 0) {
        // Marked as failed first; a hit below overwrites it with 1.
        searched[mask] = 2;
        for (const rt::Ref<Data>& d : alls) {
            // True when each bit of mask is also in typeFlag: mask 5 fits an entry of mask 7, but
            // not one of mask 3, where bit 2 is left over. Mask 0 fits the first entry of alls.
            if ((mask & ~d->typeFlag) == 0) {
                datas[mask] = d;
                searched[mask] = 1;
                break;
            }
        }
    }
    return searched[mask] == 1 ? datas[mask] : nullptr;
}

// The first question about a mask may draw a random number through Find; later ones read the cache
// and leave the sequence alone.
bool WaterPipeAsset::DirTypeInfo::Has(uint8_t mask) {
    if (hasDatas[mask] == 0) hasDatas[mask] = Find(mask) ? 1 : 2;
    return hasDatas[mask] == 1;
}

rt::Ref<WaterPipeAsset::DirTypeInfo> WaterPipeAsset::dirDatas() const {
    auto info = rt::New<DirTypeInfo>();
    for (size_t i = 0; i < types.Count(); ++i) {
        const rt::Ref<Type> t = types[i];
        if (!t) {
            Log::Error("WaterPipeAsset.dirDatas: type {0} is missing; not entered in the mask index",
                       int32_t(i));
            continue;
        }
        // Left out because Mod6 would turn an opening of 6 into direction 0 and file the type
        // under a wrong mask.
        if (const int32_t bad = t->BadEnter(); bad >= 0) {
            Log::Error(
                "WaterPipeAsset.dirDatas: type {0} has the opening {1} (directions are 0 to 5); "
                "not entered in the mask index",
                int32_t(i), bad);
            continue;
        }
        const int32_t dirs = t->canRot ? 6 : 1;
        // A symmetric piece enters a list twice: openings 0 and 3 give mask 9 at r 0 and at r 3,
        // and Find may draw either.
        for (int32_t r = 0; r < dirs; ++r) {
            auto d = rt::New<Data>();
            d->type = t;
            d->dir = uint8_t(r);
            d->index = int32_t(i);
            d->typeFlag = t->GetDirFlag(r);
            info->typeFlag[d->typeFlag].push_back(d);
        }
    }
    // Runs after the lists are filled. The ascending mask order decides which covering entry Find
    // meets first.
    for (const auto& list : info->typeFlag)
        for (const rt::Ref<Data>& d : list) info->alls.push_back(d);
    return info;
}

rt::Ref<WaterPipeAsset::Type> WaterPipeAsset::TypeAt(int32_t i) const {
    if (i < 0 || size_t(i) >= types.Count())
        throw std::out_of_range("WaterPipeAsset: type index " + std::to_string(i) + " of " +
                                std::to_string(types.Count()));
    return types[size_t(i)];
}

}  // namespace BF
