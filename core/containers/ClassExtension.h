#pragma once
// Small operations on engine and platform types.
// List operations on std::vector: ranges are checked; indexes outside the
// source, or taking from an empty list, raise std::out_of_range.
// Beside them: colour codes, random floats with four decimals, sprites put
// on sprite renderers by name, and a component's own active flag
// (ClassExtension.cpp; main thread only except ToCode and NextFloat).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Component;
class Sprite;
class SpriteRenderer;
struct Color;
struct Color32;
}  // namespace engine
namespace rt {
class Random;
}

namespace BF {

class ClassExtension {
public:
    template <class T, class S, class Fn>
    static void AddRange(std::vector<T>& target, const std::vector<S>& source, Fn&& convert) {
        AddRange(target, source, convert, 0, static_cast<int32_t>(source.size()));
    }
    // convert(source[i]) for i in [startIndex, endIndex).
    template <class T, class S, class Fn>
    static void AddRange(std::vector<T>& target, const std::vector<S>& source, Fn&& convert, int32_t startIndex,
                         int32_t endIndex) {
        Check(source.size(), startIndex, endIndex);
        Reserve(target, size_t(endIndex - startIndex));
        for (int32_t i = startIndex; i < endIndex; ++i) target.push_back(convert(source[size_t(i)]));
    }
    // The target may be the source itself: room is made first, so the
    // elements being copied never move.
    template <class T>
    static void AddRange(std::vector<T>& target, const std::vector<T>& source, int32_t startIndex, int32_t endIndex) {
        Check(source.size(), startIndex, endIndex);
        Reserve(target, size_t(endIndex - startIndex));
        for (int32_t i = startIndex; i < endIndex; ++i) target.push_back(source[size_t(i)]);
    }
    template <class T>
    static void RemoveLast(std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("RemoveLast of an empty list");
        list.pop_back();
    }
    template <class T>
    static T GetLastAndRemove(std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("GetLastAndRemove of an empty list");
        T last = std::move(list.back());
        list.pop_back();
        return last;
    }

    // ---- colour codes: RRGGBB as upper-case hex, with "00" appended for a
    // fully transparent colour (any other alpha is left out).
    static std::string ToCode(const engine::Color32& color);
    // Channels limited to 0..1, times 255, rounded halves to even (NaN as 0).
    static std::string ToCode(const engine::Color& color);

    // An integer drawn from `random` in [min × 10000, max × 10000) (both
    // truncated toward zero; the first when they are equal), times 0.0001.
    // Products past the int32 range take its nearest end; min above max
    // raises rt::ArgumentOutOfRangeException, as the source does.
    static float NextFloat(rt::Random& random, float min, float max);

    // ---- sprites by name, loaded through AutoSpriteRendererSlot
    using SpriteEnd = std::function<void(engine::SpriteRenderer* renderer, engine::Sprite* sprite)>;
    // No renderer: onEnd(null, null). No name: the sprite removed and
    // onEnd(renderer, null). Otherwise the load, whose end calls onEnd with
    // the loaded sprite (onEnd sets it itself). onEnd is required: without
    // one the call is logged and changes nothing.
    static void SetSprite(engine::SpriteRenderer* renderer, const std::string& name, const SpriteEnd& onEnd);
    // The sprite removed first; with a name, the loaded sprite is set and the
    // object scaled uniformly to size / the sprite's width in pixels. A
    // failed load leaves no sprite and the scale as it was.
    static void SetSprite(engine::SpriteRenderer* renderer, const std::string& name, int32_t size);
    // No name: the sprite removed; otherwise the loaded sprite is set.
    static void SetSprite(engine::SpriteRenderer* renderer, const std::string& name);

    // ---- the active flag of a component's scene object (nothing for null)
    static void SetActive(const engine::Component* component, bool active);
    // The object's own flag, parents not counted; false for null.
    static bool ActiveSelf(const engine::Component* component);

private:
    // Room for n more, growing geometrically so repeated appends stay linear.
    template <class T>
    static void Reserve(std::vector<T>& target, size_t n) {
        const size_t need = target.size() + n;
        if (need > target.capacity()) target.reserve(std::max(need, 2 * target.capacity()));
    }
    static void Check(size_t size, int32_t start, int32_t end) {
        if (start < 0 || end < start || size_t(end) > size)
            throw std::out_of_range("ClassExtension.AddRange: [" + std::to_string(start) + ", " + std::to_string(end) +
                                    ") outside " + std::to_string(size));
    }
};

}  // namespace BF
