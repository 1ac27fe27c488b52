// Keyframed curves: Hermite between keys, clamped outside, carried by templates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/math/AnimationCurve.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"

namespace {

using engine::AnimationCurve;
using engine::Keyframe;

// With zero tangents the Hermite form reduces to 3u^2 - 2u^3, where u = (time - 1) / 2 runs over
// the two keys. At time 1.5, u is 0.25 and the weight is 0.1875 - 0.03125 = 0.15625, which gives
// 2.625.
TEST(AnimationCurve, FlatTangentsGiveSmoothstepClampedOutside) {
    rt::Ref<AnimationCurve> c = AnimationCurve::EaseInOut(1.0f, 2.0f, 3.0f, 6.0f);
    struct Case {
        float time, value;
    };
    // The first and last rows lie outside the keys and must hold the end values.
    const Case cases[] = {{-5.0f, 2.0f}, {1.0f, 2.0f}, {1.5f, 2.0f + 4.0f * 0.15625f}, {2.0f, 4.0f},
                          {2.5f, 2.0f + 4.0f * 0.84375f}, {3.0f, 6.0f}, {9.0f, 6.0f}};
    for (const Case& k : cases) EXPECT_FLOAT_EQ(c->Evaluate(k.time), k.value) << k.time;
}

TEST(AnimationCurve, KeysTangentsAndDegenerateCurves) {
    rt::Ref<AnimationCurve> linear = AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 1.0f);
    // The line rises 1 over 2 units of time, a slope of 0.5, so time 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(linear->Evaluate(0.5f), 0.25f);
    // Keys given out of order are sorted; a middle key is passed exactly.
    rt::Ref<AnimationCurve> three = AnimationCurve::Make({{2, 0, 0, 0}, {0, 0, 0, 0}, {1, 5, 0, 0}});
    EXPECT_EQ(three->GetKeys()[1].time, 1.0f);
    EXPECT_FLOAT_EQ(three->Evaluate(1.0f), 5.0f);
    // AddKey returns the index where the key lands after sorting: 0.5 falls between 0 and 1.
    EXPECT_EQ(three->AddKey({0.5f, 1, 0, 0}), 1u);
    EXPECT_EQ(three->length(), 4u);

    // An empty curve evaluates to 0, and a single key gives its value at times on either side.
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(0.3f), 0.0f);
    rt::Ref<AnimationCurve> one = AnimationCurve::Make({{1, 7, 0, 0}});
    EXPECT_EQ(one->Evaluate(-1.0f), 7.0f);
    EXPECT_EQ(one->Evaluate(5.0f), 7.0f);
    // A NaN time must come out as NaN, not as the value of some key.
    EXPECT_TRUE(std::isnan(three->Evaluate(std::numeric_limits<float>::quiet_NaN())));
    // An infinite tangent holds the value up to the next key.
    rt::Ref<AnimationCurve> step =
        AnimationCurve::Make({{0, 1, 0, std::numeric_limits<float>::infinity()}, {1, 3, 0, 0}});
    EXPECT_EQ(step->Evaluate(0.9f), 1.0f);
}

// A minimal component whose only data is a curve, so the template test exercises a reference
// field.
class Curved : public engine::Behaviour {
public:
    rt::Ref<AnimationCurve> curve;
};

class CurveTemplates : public enginetest::EngineTest {
protected:
    CurveTemplates() {
        // The fixture is constructed anew for each test, but a static initializer runs once per
        // process, so the module is added to the registry a single time.
        static bool registered = [] {
            rt::ModuleBuilder m("CurveTests");
            engine::ComponentClass<Curved>(m, "CurveTests.Curved")
                .Base<engine::Behaviour>()
                .Field("curve", &Curved::curve);
            auto r = rt::Registry::Instance().Add(std::move(m));
            EXPECT_TRUE(r) << r.error;
            return true;
        }();
        (void)registered;
    }
};

TEST_F(CurveTemplates, TemplatesCarryCurves) {
    // The two flat keys run from 0 to 10, so by symmetry the midpoint evaluates to 5. The type
    // string must match the name registered in the fixture.
    const char* doc = R"({"objects": [{"id": 1, "name": "C", "transform": {"id": 2},
        "components": [{"id": 3, "type": "CurveTests.Curved", "fields": {"curve": {"keys": [
            {"time": 0, "value": 0, "inTangent": 0, "outTangent": 0},
            {"time": 1, "value": 10, "inTangent": 0, "outTangent": 0}]}}}]}]})";
    engine::Template* t = engine::Template::Load(doc, "curve.json");
    // ASSERT rather than EXPECT, because the following lines dereference the pointer.
    ASSERT_NE(t, nullptr);
    engine::SceneObject* copy = engine::Instantiate(t);
    ASSERT_NE(copy, nullptr);
    Curved* c = copy->GetComponent<Curved>();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->curve);
    EXPECT_FLOAT_EQ(c->curve->Evaluate(0.5f), 5.0f);

    // A copy of a live object has a curve of its own with the same keys.
    engine::SceneObject* again = static_cast<engine::SceneObject*>(engine::InstantiateObject(copy));
    Curved* d = again->GetComponent<Curved>();
    ASSERT_TRUE(d && d->curve);
    // Compares whole key lists, so times, values and tangents must survive the copy.
    EXPECT_EQ(d->curve->GetKeys(), c->curve->GetKeys());
}

}  // namespace
