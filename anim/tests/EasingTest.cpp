// The easing table: the reference points, the exact ends, the general forms
// against the unit forms, and the failures.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/Easing.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

using zel::Animator::EaseType;
using zel::Animator::Easing;

// Each row pairs a result with its own tolerance. A tolerance of 0 asks for the exact float, as at
// the ends and for Quad, whose values are short binary fractions. QuadEaseOutIn(0.25) is an Out
// squeezed into the first half: 0.5 * 0.75 = 0.375.
TEST(Easing, ReferencePoints) {
    EaseType byDefault;
    EXPECT_EQ(byDefault.type, 2);
    // An untouched EaseType is a Quad Out: 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_EQ(byDefault.Get(0.5f), 0.75f);
    struct Case {
        const char* name;
        float got, want, tolerance;
    };
    const Case cases[] = {
        {"BackEaseIn(0.5)", Easing::BackEaseIn(0.5f, 0, 1, 1), -0.0876975f, 1e-6f},
        {"BackEaseOut(0.5)", Easing::BackEaseOut(0.5f, 0, 1, 1), 1.0876975f, 1e-6f},
        {"QuadEaseOutIn(0.25)", Easing::QuadEaseOutIn(0.25f, 0, 1, 1), 0.375f, 0.0f},
        {"QuadEaseOutIn(0.75)", Easing::QuadEaseOutIn(0.75f, 0, 1, 1), 0.625f, 0.0f},
        {"ExpoEaseOut(1)", Easing::ExpoEaseOut(1.0f, 0, 1, 1), 1.0f, 0.0f},
        {"ExpoEaseIn(0)", Easing::ExpoEaseIn(0.0f, 0, 1, 1), 0.0f, 0.0f},
        {"ElasticEaseOut(1)", Easing::ElasticEaseOut(1.0f, 0, 1, 1), 1.0f, 0.0f},
        {"ElasticEaseIn(1)", Easing::ElasticEaseIn(1.0f, 0, 1, 1), 1.0f, 0.0f},
        {"ElasticEaseInOut(1)", Easing::ElasticEaseInOut(1.0f, 0, 1, 1), 1.0f, 0.0f},
        {"BounceEaseOut(1)", Easing::BounceEaseOut(1.0f, 0, 1, 1), 1.0f, 1e-7f},
        {"id 1 at 2.5", Easing::Get(1, 2.5f), 2.5f, 0.0f},
        {"id 0 at 0.3", Easing::Get(0, 0.3f), 0.3f, 0.0f},
        {"QuadEaseIn unclamped", Easing::Get(3, 2.0f), 4.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tolerance) << c.name;
    EaseType linear;
    linear.type = 1;
    EXPECT_EQ(linear.Get(2.5f), 2.5f);
    // The time is not clamped, so the root is taken of 1 - 1.5^2 = -1.25. NaN equals nothing,
    // itself included, hence isnan.
    EXPECT_TRUE(std::isnan(Easing::CircEaseOut(2.5f, 0, 1, 1)));
    EXPECT_TRUE(std::isnan(Easing::Get(22, 2.5f)));  // id 22 is CircEaseOut
}

TEST(Easing, TableOrderAndEnds) {
    const zel::Animator::Ease* all = Easing::Alls();
    // An id is used directly as the table index, so a row out of place would give a caller the
    // wrong curve.
    for (int id = 0; id < Easing::Count; ++id) EXPECT_EQ(all[id].type, id);
    // The running order: Quad, Expo, Cubic, ... each as Out, In, InOut, OutIn.
    EXPECT_EQ(all[2].easeFunc, &Easing::QuadEaseOut);
    // From id 2 on each family takes four ids, so the id is 2 + 4 * family + form. Expo is family
    // 1 and OutIn form 3: 2 + 4 + 3 = 9.
    EXPECT_EQ(all[9].easeFunc, &Easing::ExpoEaseOutIn);
    EXPECT_EQ(all[29].easeFunc, &Easing::SineEaseOutIn);
    EXPECT_EQ(all[30].easeFunc, &Easing::ElasticEaseOut);
    EXPECT_EQ(all[35].easeFunc, &Easing::BounceEaseIn);
    EXPECT_EQ(all[41].easeFunc, &Easing::BackEaseOutIn);
    // Every function runs from 0 to 1 (Elastic In starts within 2^-10 of 0).
    for (int id = 2; id < Easing::Count; ++id) {
        EXPECT_NEAR(Easing::Get(id, 0.0f), 0.0f, 1e-3f) << id;
        EXPECT_NEAR(Easing::Get(id, 1.0f), 1.0f, 1e-5f) << id;
    }
}

TEST(Easing, GeneralFormsScaleTheUnitForms) {
    const float b = 3.0f, c = -2.0f, d = 2.0f;
    const zel::Animator::Ease* all = Easing::Alls();
    for (int id = 2; id < Easing::Count; ++id)
        for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f, 1.4f, 1.9f, 2.0f}) {
            // This run goes from 3 down to 1 over two seconds. A negative change and a duration
            // other than 1 expose a formula that uses t where it needs t / d. For QuadEaseOut at t
            // = 0.5 both sides give 3 - 2 * 0.4375 = 2.125.
            const float general = all[id].easeFunc(t, b, c, d);
            const float unit = b + c * all[id].easeFunc(t / d, 0.0f, 1.0f, 1.0f);
            EXPECT_NEAR(general, unit, 2e-5f) << "id " << id << " t " << t;
        }
}

TEST(Easing, BadIdsAndAMissingCurveThrow) {
    for (int id : {42, -1, 1000}) EXPECT_THROW(Easing::Get(id, 0.5f), rt::IndexOutOfRangeException) << id;
    EaseType e;
    e.type = 42;
    EXPECT_THROW(e.Get(0.5f), rt::IndexOutOfRangeException);
    // Type 0 reads the curve of the EaseType itself, so without one it throws, while
    // Easing::Get(0, t) has no curve to read and returns t.
    e.type = 0;
    EXPECT_THROW(e.Get(0.5f), rt::NullReferenceException);
    e.curve = engine::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
    // The curve is a smoothstep: 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    EXPECT_FLOAT_EQ(e.Get(0.25f), 0.15625f);
    EXPECT_EQ(e.Get(2.0f), 1.0f);  // clamped past the last key
}

TEST(Easing, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    for (const char* name : {"zel.Animator.EaseType", "zel.Animator.Easing", "zel.Animator.UpdateFactory",
                             "zel.Animator.Update", "OrrinEngine.AnimationCurve", "OrrinEngine.Keyframe"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace
