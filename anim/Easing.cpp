/*
 * Turns an integer easing id and a progress into an eased value. EaseType::Get settles ids 0 and 1
 * itself and passes the others to Easing::Get, which checks the range and calls the function that
 * Alls holds at that index. An entry's position in the table is its id, so the order in which the
 * table is filled is part of the data format. The registration at the end gives the runtime both
 * types and the named functions.
 */
#include "anim/Easing.h"

#include <string>

#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace zel::Animator {

namespace {

float Same(float t, float, float, float) { return t; }

}  // namespace

// The lambda runs at the first call; the table is static, so the returned pointer stays valid
// afterwards.
const Ease* Easing::Alls() {
    static const auto table = [] {
        struct Table {
            Ease e[Count];
        } t{};
        // The designer's curve of id 0 is held by EaseType, so id 0 asked of Easing::Get directly
        // is linear, like id 1.
        t.e[0] = {0, &Same};
        t.e[1] = {1, &Same};
        int32_t id = 2;
        // Ids are handed out in call order: family k, counted from 0, takes 2 + 4k to 5 + 4k.
        // Cubic (k = 2) has 10 to 13, with CubicEaseOut at 10. Reordering the calls or the four
        // arguments would change what stored ids mean, and an eleventh family needs a larger
        // Count, as 2 + 10 x 4 fills all 42 entries.
        auto add = [&](EaseFunc out, EaseFunc in, EaseFunc inOut, EaseFunc outIn) {
            for (EaseFunc f : {out, in, inOut, outIn}) {
                t.e[id] = {id, f};
                ++id;
            }
        };
        add(&QuadEaseOut, &QuadEaseIn, &QuadEaseInOut, &QuadEaseOutIn);
        add(&ExpoEaseOut, &ExpoEaseIn, &ExpoEaseInOut, &ExpoEaseOutIn);
        add(&CubicEaseOut, &CubicEaseIn, &CubicEaseInOut, &CubicEaseOutIn);
        add(&QuartEaseOut, &QuartEaseIn, &QuartEaseInOut, &QuartEaseOutIn);
        add(&QuintEaseOut, &QuintEaseIn, &QuintEaseInOut, &QuintEaseOutIn);
        add(&CircEaseOut, &CircEaseIn, &CircEaseInOut, &CircEaseOutIn);
        add(&SineEaseOut, &SineEaseIn, &SineEaseInOut, &SineEaseOutIn);
        add(&ElasticEaseOut, &ElasticEaseIn, &ElasticEaseInOut, &ElasticEaseOutIn);
        add(&BounceEaseOut, &BounceEaseIn, &BounceEaseInOut, &BounceEaseOutIn);
        add(&BackEaseOut, &BackEaseIn, &BackEaseInOut, &BackEaseOutIn);
        return t;
    }();
    return table.e;
}

float Easing::Get(int32_t type, float progress) {
    if (type < 0 || type >= Count)
        throw rt::IndexOutOfRangeException("Easing.Get: the easing id " + std::to_string(type) +
                                           " is outside 0.." + std::to_string(Count - 1));
    return Alls()[type].easeFunc(progress, 0.0f, 1.0f, 1.0f);
}

float EaseType::Get(float progress) const {
    if (type == 1) return progress;
    if (type == 0) {
        if (!curve) throw rt::NullReferenceException("EaseType.Get: easing id 0 has no curve");
        return curve->Evaluate(progress);
    }
    return Easing::Get(type, progress);
}

}  // namespace zel::Animator

DURU_REGISTER_TYPES(RegisterAnimatorEasing) {
    using zel::Animator::Easing;
    using zel::Animator::EaseType;
    rt::Class<EaseType>(m, "zel.Animator.EaseType")
        .Serializable()
        .Field("type", &EaseType::type)
        .Field("curve", &EaseType::curve)
        .Method("Get", &EaseType::Get);
    rt::Class<Easing> c(m, "zel.Animator.Easing");
    c.Static();
    c.StaticMethod("Get", &Easing::Get);
#define DURU_EASE_FAMILY(F)                                      \
    c.StaticMethod(#F "EaseOut", &Easing::F##EaseOut)            \
        .StaticMethod(#F "EaseIn", &Easing::F##EaseIn)           \
        .StaticMethod(#F "EaseInOut", &Easing::F##EaseInOut)     \
        .StaticMethod(#F "EaseOutIn", &Easing::F##EaseOutIn);
    DURU_EASE_FAMILY(Quad)
    DURU_EASE_FAMILY(Expo)
    DURU_EASE_FAMILY(Cubic)
    DURU_EASE_FAMILY(Quart)
    DURU_EASE_FAMILY(Quint)
    DURU_EASE_FAMILY(Circ)
    DURU_EASE_FAMILY(Sine)
    DURU_EASE_FAMILY(Elastic)
    DURU_EASE_FAMILY(Bounce)
    DURU_EASE_FAMILY(Back)
#undef DURU_EASE_FAMILY
}
