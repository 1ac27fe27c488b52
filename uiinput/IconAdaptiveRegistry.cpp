/*
 * Keeps every icon's size variants and answers look-ups by width or by flag. Add files variants in
 * arrival order and End then sorts them and keeps a compact copy of widths and paths, so End has
 * to follow the last Add before choosing by width is right. The path look-ups go through Find,
 * then choose a variant, and on failure return false with the path cleared. Nothing here locks the
 * shared map.
 */
#include "uiinput/IconAdaptiveRegistry.h"

#include <algorithm>
#include <cmath>

#include "core/log/LOG.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/SpritesLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// An icon whose variant list is empty counts as unknown, so callers may use front() on a non-null
// result.
const IconAdaptiveRegistry::Adaptive* Find(const std::string& source) {
    if (source.empty()) return nullptr;
    auto& map = IconAdaptiveRegistry::adaptives();
    auto it = map.find(std::string_view(source));
    return it == map.end() || it->second.values.empty() ? nullptr : &it->second;
}

bool Answer(const IconAdaptiveRegistry::Adaptive::Data* d, std::string& assetPath) {
    if (!d || !d->sd) {
        assetPath.clear();
        return false;
    }
    assetPath.assign(d->sd->info.assetPath);
    return true;
}
}  // namespace

// Relies on the order made by End: the first match is then the narrowest that suffices. With
// widths 64, 128 and 256, asking for 100 gives 128 and asking for 300 gives 256.
const IconAdaptiveRegistry::Adaptive::Data* IconAdaptiveRegistry::Adaptive::Get(
    int32_t width) const noexcept {
    if (values.empty()) return nullptr;
    for (const Data& d : values)
        if (d.width >= width) return &d;
    return &values.back();
}

const IconAdaptiveRegistry::Adaptive::Data* IconAdaptiveRegistry::Adaptive::WithFlag(
    int32_t flag) const noexcept {
    if (values.empty()) return nullptr;
    for (const Data& d : values)
        if (d.flag == flag) return &d;
    // After End the fallback is the narrowest variant, before it the first one added.
    return &values.front();
}

void IconAdaptiveRegistry::Adaptive::Keep() noexcept {
    keptCount = 0;
    // More variants than the arrays hold leave the count at 0, which sends GetPath to the records.
    if (values.size() > keptWidths.size()) return;
    for (const Data& d : values) {
        // Stopping here leaves the count below the number of variants, so GetPath ignores the
        // partly filled arrays.
        if (!d.sd) return;
        keptWidths[keptCount] = d.width;
        keptPaths[keptCount] = &d.sd->info.assetPath;
        ++keptCount;
    }
}

const std::string* IconAdaptiveRegistry::Adaptive::GetPath(int32_t width) const noexcept {
    // The kept arrays serve only when they cover every variant. An Add after End makes the counts
    // differ, say 3 kept against 4 values, and the look-up uses Get until End runs again.
    if (keptCount == 0 || keptCount != values.size()) {
        const Data* d = Get(width);
        return d && d->sd ? &d->sd->info.assetPath : nullptr;
    }
    for (size_t i = 0; i < keptCount; ++i)
        if (keptWidths[i] >= width) return keptPaths[i];
    return keptPaths[keptCount - 1];
}

IconAdaptiveRegistry::Map& IconAdaptiveRegistry::adaptives() {
    static Map map;
    return map;
}

int32_t IconAdaptiveRegistry::GetFlags(std::string_view flag) noexcept {
    for (size_t i = 0; i < SpecialFlags.size(); ++i)
        if (SpecialFlags[i] == flag) return int32_t(i);
    return -1;
}

int32_t IconAdaptiveRegistry::TruncateWidth(float width) noexcept {
    if (std::isnan(width)) return 0;
    // Converting a float outside the int range is undefined behaviour, so both ends are handled
    // before the cast. The bound is the largest float below 2^31; 99.9 simply becomes 99.
    if (width >= 2147483520.0f) return INT32_MAX;
    if (width <= -2147483648.0f) return INT32_MIN;
    return int32_t(width);
}

void IconAdaptiveRegistry::Add(const std::string& name, const Entry& sd) {
    // "大/item01" splits into flag 0 and "item01". Splitting at the last slash means "a/大/item01"
    // yields "a/大", which is no flag, and is ignored without a log.
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return;
    // Every flag is one UTF-16 unit, so "one unit that is a flag" is "one of the flags".
    const int32_t flag = GetFlags(std::string_view(name).substr(0, slash));
    if (flag < 0) return;
    if (!sd) {
        LOG::Error("IconAdaptive.Add(" + name + "): no sprite record; not registered");
        return;
    }
    // The first variant creates the icon's entry. Repeats of a flag are not merged; WithFlag
    // returns whichever comes first.
    adaptives()[name.substr(slash + 1)].values.push_back({sd, flag, sd->info.width});
}

void IconAdaptiveRegistry::End() {
    for (auto& [name, adaptive] : adaptives()) {
        auto& v = adaptive.values;
        v.shrink_to_fit();
        std::sort(v.begin(), v.end(),
                  [](const Adaptive::Data& a, const Adaptive::Data& b) { return a.width < b.width; });
        // Keep must follow the sort, as GetPath takes the first kept width that is large enough.
        adaptive.Keep();
    }
}

bool IconAdaptiveRegistry::GetDefault(const std::string& source, Entry& sd) {
    sd.reset();
    const Adaptive* a = Find(source);
    if (!a) return false;
    // The front is the narrowest variant once End has run. Its record may be null, in which case
    // the result is false.
    sd = a->values.front().sd;
    return sd != nullptr;
}

bool IconAdaptiveRegistry::Auto(const std::string& source, engine::RectTransform* rect,
                                std::string& assetPath) {
    const Adaptive* a = Find(source);
    // An unknown name fails quietly before the rectangle is looked at, so only a known icon with a
    // dead rectangle logs an error.
    if (!a) return Answer(nullptr, assetPath);
    if (!engine::IsAlive(rect)) {
        LOG::Error("IconAdaptive.Auto(" + source + "): the rectangle is null or destroyed");
        return Answer(nullptr, assetPath);
    }
    const std::string* path = a->GetPath(TruncateWidth(rect->rect().width));
    if (!path) return Answer(nullptr, assetPath);
    assetPath.assign(*path);
    return true;
}

bool IconAdaptiveRegistry::AutoAndImageName(const std::string& source, engine::Image* image,
                                            std::string& assetPath) {
    const Adaptive* a = Find(source);
    if (!a) return Answer(nullptr, assetPath);
    if (!engine::IsAlive(image)) {
        LOG::Error("IconAdaptive.AutoAndImageName(" + source + "): the image is null or destroyed");
        return Answer(nullptr, assetPath);
    }
    // The last two UTF-16 units "@" and a flag: as UTF-8 an "@" then the
    // flag's three bytes (every flag lies in the basic plane).
    const std::string& objectName = image->sceneObject()->name();
    // "icon@小" is 8 bytes: the "@" is at index 4 and the flag fills the last 3. The size test
    // keeps the index from wrapping on short names.
    if (objectName.size() >= 4 && objectName[objectName.size() - 4] == '@') {
        const int32_t flag = GetFlags(std::string_view(objectName).substr(objectName.size() - 3));
        // A flag the icon lacks still ends the search here, with its first variant; only an
        // unrecognised ending goes on to the width.
        if (flag >= 0) return Answer(a->WithFlag(flag), assetPath);
    }
    engine::RectTransform* rect = image->rectTransform();
    // Without a rectangle the width counts as 0, which picks the first variant of zero width or
    // more.
    const float width = rect ? rect->rect().width : 0.0f;
    const std::string* path = a->GetPath(TruncateWidth(width * IconAdaptive::scaleFactor));
    if (!path) return Answer(nullptr, assetPath);
    assetPath.assign(*path);
    return true;
}

bool IconAdaptiveRegistry::GetName(int32_t flag, const std::string& name, std::string& assetPath) {
    const Adaptive* a = Find(name);
    return Answer(a ? a->WithFlag(flag) : nullptr, assetPath);
}

void IconAdaptiveRegistry::Install() {
    IconAdaptive::Slots s;
    s.Add = &IconAdaptiveRegistry::Add;
    s.End = &IconAdaptiveRegistry::End;
    s.GetDefault = &IconAdaptiveRegistry::GetDefault;
    s.Auto = &IconAdaptiveRegistry::Auto;
    s.AutoAndImageName = &IconAdaptiveRegistry::AutoAndImageName;
    IconAdaptive::Install(std::move(s));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterIconAdaptive) {
    using BF::IconAdaptiveRegistry;
    rt::Class<IconAdaptiveRegistry>(m, "BF.IconAdaptive")
        .StaticMethod(
            "GetFlags", +[](std::string flag) { return IconAdaptiveRegistry::GetFlags(flag); })
        .StaticMethod(
            "End", +[] { IconAdaptiveRegistry::End(); });
}
