/*
 * Groups sprites into cartoons by their file names. Init parses the names, gathers the frames per
 * cartoon and then swaps the finished map into Cartoons; Get and MakeAlls run it on first use.
 * Alls is a sorted list of the same shared objects, so a delay set through it is also seen by
 * holders of a cartoon from Get. A repeated Init replaces Cartoons only, and Alls is made anew
 * after Clear.
 */
#include "anim/CartoonTable.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/log/LOG.h"
#include "core/util/CartoonLoad.h"
#include "engine/bundles/AssetKinds.h"
#include "resources/assets/SpritesLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// A whole decimal number filling the text.
bool Whole(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character that is no digit, so "12a" parses as 12 and only the
    // end check rejects it.
    return ec == std::errc() && p == end;
}
bool AsInt(const std::string& s, int32_t& out) {
    int64_t v = 0;
    if (!Whole(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}
}  // namespace

void CartoonTable::Install() {
    CartoonLoad::Install({&CartoonTable::Get, &CartoonTable::GetAllCartoon});
}

// On false, `out` may already be partly filled, so only a true result makes it usable.
bool CartoonTable::Parse(std::string_view fileName, Parsed& out, std::string& reason) {
    constexpr std::string_view prefix = "anim_";
    if (fileName.substr(0, prefix.size()) != prefix) {
        reason = "it does not begin with \"anim_\"";
        return false;
    }
    // The last "_" splits the name, so a cartoon name may hold underscores: "anim_cat_run_3#80"
    // gives "cat_run", frame 3 and 0.08 s. In "anim_5" the last "_" is the prefix's own, at 4,
    // which is below 5 and refused.
    const size_t last = fileName.rfind('_');
    if (last < prefix.size()) {
        reason = "it has no \"_\" before its frame number";
        return false;
    }
    out.name = std::string(fileName.substr(prefix.size(), last - prefix.size()));
    if (out.name.empty()) {
        reason = "its cartoon name is empty";
        return false;
    }
    std::string_view tail = fileName.substr(last + 1);
    std::string_view delay;
    if (const size_t hash = tail.find('#'); hash != std::string_view::npos) {
        delay = tail.substr(hash + 1);
        tail = tail.substr(0, hash);
        int64_t ms = 0;
        if (!Whole(delay, ms) || ms < 0 || ms > 3600000) {
            reason = "its frame time is not a whole number of milliseconds from 0 to 3600000";
            return false;
        }
        out.delay = float(ms) * 0.001f;
    } else {
        out.delay = 0.1f;
    }
    int64_t index = 0;
    if (!Whole(tail, index) || index < 1 || index > kMaxFrames) {
        reason = "its frame number is not a whole number from 1 to 1024";
        return false;
    }
    out.index = int32_t(index);
    return true;
}

void CartoonTable::Init() {
    // Set before the walk, so a Get made from CartonToName reads the old table instead of starting
    // a second build.
    built_ = true;
    // Names in the order they were first seen.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<Frame>> found;
    SpritesLoad::ForEach([&](const std::shared_ptr<SpritesLoad::SD>& entry) {
        if (!entry) return;
        const std::string& path = entry->info.assetPath;
        if (path.find("/anim_") == std::string::npos) return;
        Parsed parsed;
        std::string reason;
        if (!Parse(engine::FileStem(path), parsed, reason)) {
            LOG::Error("CartoonLoad: the sprite {0} is skipped: {1}", path, reason);
            return;
        }
        auto [it, isNew] = found.try_emplace(parsed.name);
        if (isNew) order.push_back(parsed.name);
        it->second.push_back({parsed.index, {entry->GetZELSprite(), parsed.delay}});
    });
    std::unordered_map<std::string, std::shared_ptr<Cartoon>> table;
    // Walks in first-seen order because two file names may map to one cartoon name; the later one
    // then replaces the earlier, independent of hash order.
    for (const std::string& fileName : order) {
        const std::vector<Frame>& frames = found[fileName];
        auto cartoon = std::make_shared<Cartoon>();
        cartoon->name = CartonToName ? CartonToName(fileName) : fileName;
        // The highest frame number sets the size, not the number of sprites found. Frames 1, 2 and
        // 4 give 4 slots from 3 sprites: the mismatch is logged and slot 3 stays without a sprite,
        // with a delay of 0. For a repeated number the later sprite wins.
        const int32_t count = FrameCount(frames);
        cartoon->frames.resize(size_t(std::max(count, 0)));
        if (count != int32_t(frames.size())) LOG::Error("动画:{0},有漏桢!", fileName);
        for (const Frame& f : frames) cartoon->frames[size_t(f.index - 1)] = f.frame;
        if (!cartoon->frames.empty() && cartoon->frames[0].sprite) {
            cartoon->width = int16_t(cartoon->frames[0].sprite->width());
            cartoon->height = int16_t(cartoon->frames[0].sprite->height());
        }
        table[cartoon->name] = std::move(cartoon);
    }
    Cartoons = std::move(table);
}

std::shared_ptr<Cartoon> CartoonTable::Get(const std::string& name) {
    if (!built_) Init();
    auto it = Cartoons.find(name);
    return it == Cartoons.end() ? nullptr : it->second;
}

// "9" sorts before "10" by value, and "10" before "cat". A number outside the int32 range, such as
// "3000000000", counts as text.
int32_t CartoonTable::Sorted(const Cartoon& x, const Cartoon& y) {
    int32_t a = 0, b = 0;
    const bool xn = AsInt(x.name, a), yn = AsInt(y.name, b);
    if (xn && yn) return a < b ? -1 : a > b ? 1 : 0;
    if (xn) return -1;
    if (yn) return 1;
    // Ordinal: there is no culture data here.
    const int c = x.name.compare(y.name);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CartoonTable::MakeAlls() {
    if (allsMade_) return;
    if (!built_) Init();
    allsMade_ = true;
    Alls.clear();
    for (auto& [name, c] : Cartoons) Alls.push_back(c);
    std::stable_sort(Alls.begin(), Alls.end(),
                     [](const std::shared_ptr<Cartoon>& x, const std::shared_ptr<Cartoon>& y) {
                         return Sorted(*x, *y) < 0;
                     });
}

void CartoonTable::GetAllCartoon(std::vector<std::shared_ptr<Cartoon>>& list) {
    MakeAlls();
    list.insert(list.end(), Alls.begin(), Alls.end());
}

// Gives -1 for an empty list, which Init clamps to 0 before sizing.
int32_t CartoonTable::FrameCount(const std::vector<Frame>& frames) {
    int32_t most = -1;
    for (const Frame& f : frames) most = std::max(most, f.index);
    return most;
}

void CartoonTable::SetFPS(int32_t fps) {
    if (fps <= 0) {
        LOG::Error("CartoonLoad.SetFPS: a frame rate of {0} is refused", fps);
        return;
    }
    // The list must exist before the delays are written. The rate lives only in the cartoons, so a
    // rebuild returns to the delays from the file names.
    MakeAlls();
    const float delay = 1.0f / float(fps);
    for (auto& c : Alls)
        for (auto& f : c->frames) f.delay = delay;
}

int32_t CartoonTable::GetFPS() {
    MakeAlls();
    if (Alls.empty() || Alls[0]->frames.empty()) return 0;
    const float delay = Alls[0]->frames[0].delay;
    if (!(delay > 0.0f)) return 0;
    // Rounded to the nearest: 1 / (1 / 30.0f) is a hair below 30.
    const float fps = 1.0f / delay + 0.5f;
    // The bound is the largest float below 2^31; converting a float of 2^31 or more to int32_t
    // would be undefined, so such rates are capped.
    return fps < 2147483520.0f ? int32_t(fps) : INT32_MAX;
}

void CartoonTable::Clear() {
    Cartoons.clear();
    Alls.clear();
    built_ = allsMade_ = false;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCartoonTable) {
    using BF::CartoonTable;
    rt::Class<CartoonTable>(m, "BF.CartoonLoad")
        .Static()
        .StaticMethod("Init", &CartoonTable::Init)
        .StaticMethod("SetFPS", &CartoonTable::SetFPS)
        .StaticMethod("GetFPS", &CartoonTable::GetFPS);
}
