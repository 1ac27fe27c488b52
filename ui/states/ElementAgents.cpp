// The agents of the 36 element kinds and the table that serves them.
#include <array>
#include <memory>

#include "anim/AnimatorSet.h"
#include "core/log/Log.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/text/Font.h"
#include "engine/text/TextMesh.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "ui/states/ElementAgent.h"
#include "uiinput/Gradient.h"

namespace BF::SR {

namespace {

// The entry's obj as a V. An object of another kind reads as none (what the
// kind then applies) and is logged, as it is a fault in the stored data.
template <class V>
V* ObjAs(const Element& e, int32_t index, const ElementStateData& d, const char* expected) {
    // An empty obj is a valid "none" and passes without a message. A Material stored in a UImage
    // entry, by contrast, logs the warning and then clears the sprite just as an empty obj would.
    engine::Object* o = d.obj.get();
    if (!o) return nullptr;
    V* v = dynamic_cast<V*>(o);
    if (!v) Log::Warning("element:{0} index:{1} obj:{2} is no {3}", e.type_key, index, o->name(), expected);
    return v;
}

engine::Color ToColor(engine::Color32 c) { return engine::Color(c); }

}  // namespace

// An agent that applies one entry to a T at once: the target and the entry
// are checked here, the kind's own work is Apply and Record.
template <class T>
class DirectEA : public TTTEA<T> {
public:
    // Takes the target's present state into the entry. Without a matching target Record is not
    // reached and the entry keeps what it held.
    void Init(StateRoot*, Element& element, ElementStateData& sd) final {
        if (T* t = element.GetTarget<T>()) Record(*t, sd);
    }
    // A missing target, a target of another type and an index without an entry all end here
    // silently, so Apply gets references and needs no null checks for them. The entry's isSmooth
    // and smoothTime are not read: these kinds change in one go.
    void Set(StateRoot* self, Element& element, int32_t index) final {
        T* t = element.GetTarget<T>();
        if (!t) return;
        if (const ElementStateData* d = element.Data(index)) Apply(self, element, index, *t, *d);
    }

protected:
    // The entry is already resolved in d; e and index are passed along so that a message can name
    // the faulty data.
    virtual void Apply(StateRoot* self, const Element& e, int32_t index, T& t, const ElementStateData& d) = 0;
    virtual void Record(T& t, ElementStateData& sd) = 0;
};

// Kinds without an agent of their own: nothing is applied or recorded.
class NoneEA : public ElementAgent {
public:
    // Empty bodies instead of an empty table slot let callers use the result of Factory::Get for
    // these kinds without a null check.
    void Init(StateRoot*, Element&, ElementStateData&) override {}
    void Set(StateRoot*, Element&, int32_t) override {}
};

// ---------------------------------------------------------------- objects and UI

class GoEA final : public DirectEA<engine::SceneObject> {
    // Sets the object's own flag. Under an inactive parent the object stays hidden until the
    // parent is active too.
    void Apply(StateRoot*, const Element&, int32_t, engine::SceneObject& go, const ElementStateData& d) override {
        go.SetActive(d.isEnable);
    }
    // Reads the object's own flag and not its state in the hierarchy, so an inactive parent is not
    // recorded as this object being off.
    void Record(engine::SceneObject& go, ElementStateData& sd) override { sd.isEnable = go.activeSelf(); }
};

class UImageEA final : public DirectEA<engine::Image> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::Image& img, const ElementStateData& d) override {
        img.SetSprite(ObjAs<engine::Sprite>(e, i, d, "Sprite"));
        // Here isEnable asks for the sprite's native size, not for visibility. The call follows
        // SetSprite because the size comes from the sprite just set; with isEnable false the rect
        // keeps its present size.
        if (d.isEnable) img.SetNativeSize();
    }
    // Leaves isEnable as it was: whether to take the native size is a choice of the entry that
    // can't be read back from the image.
    void Record(engine::Image& img, ElementStateData& sd) override { sd.obj = img.GetSprite(); }
};

class UOutlineEA final : public DirectEA<engine::Outline> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Outline& o, const ElementStateData& d) override {
        o.effectColor(ToColor(d.color32));
    }
    // The entry holds one byte per channel while the outline uses engine::Color, so a recorded
    // colour keeps byte precision only.
    void Record(engine::Outline& o, ElementStateData& sd) override { sd.color32 = engine::Color32(o.effectColor()); }
};

class UTextEA final : public DirectEA<engine::Text> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Text& t, const ElementStateData& d) override {
        // An equal text is not set again, so switching between states that share a string costs
        // just the comparison.
        if (t.GetText() != d.strValue) t.SetText(d.strValue);
    }
    void Record(engine::Text& t, ElementStateData& sd) override { sd.strValue = t.GetText(); }
};

class UTextFontEA final : public DirectEA<engine::Text> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::Text& t, const ElementStateData& d) override {
        // An entry without a font sets none instead of keeping the present one, so a state that
        // should keep the font has to store it.
        t.SetFont(ObjAs<engine::Font>(e, i, d, "Font"));
    }
    void Record(engine::Text& t, ElementStateData& sd) override { sd.obj = t.GetFont(); }
};

class UMaterialEA final : public DirectEA<engine::Graphic> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::Graphic& g, const ElementStateData& d) override {
        g.material(ObjAs<engine::Material>(e, i, d, "Material"));
    }
    void Record(engine::Graphic& g, ElementStateData& sd) override {
        engine::Material* m = g.material();
        // Either default, the graphic's own or the one shared by the class, is stored as none.
        // Apply later passes null for such an entry instead of tying the graphic to one particular
        // default material.
        sd.obj = m == g.defaultMaterial() || m == engine::Graphic::defaultGraphicMaterial() ? nullptr : m;
    }
};

class UGradientEA final : public DirectEA<Gradient> {
    void Apply(StateRoot*, const Element&, int32_t, Gradient& g, const ElementStateData& d) override {
        g.gradientTop = d.topColor;
        g.gradientBottom = d.bottomColor;
        // The two colours are plain fields and writing them triggers nothing, so the graphic has
        // to be marked dirty for its vertices to be rebuilt with them. If the gradient has no
        // graphic, the colours are just stored.
        if (engine::Graphic* graphic = g.target()) graphic->SetVerticesDirty();
    }
    void Record(Gradient& g, ElementStateData& sd) override {
        sd.topColor = g.gradientTop;
        sd.bottomColor = g.gradientBottom;
    }
};

class EABehaviour final : public DirectEA<engine::Behaviour> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Behaviour& b, const ElementStateData& d) override {
        // Switches the component's own flag; the scene object it sits on and its other components
        // are not touched.
        b.enabled(d.isEnable);
    }
    void Record(engine::Behaviour& b, ElementStateData& sd) override { sd.isEnable = b.enabled(); }
};

class UGraphicEA final : public DirectEA<engine::Graphic> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Graphic& g, const ElementStateData& d) override {
        // Here isEnable decides whether the graphic can be hit by pointer raycasts. It does not
        // hide the graphic.
        g.raycastTarget(d.isEnable);
    }
    void Record(engine::Graphic& g, ElementStateData& sd) override { sd.isEnable = g.raycastTarget(); }
};

class SpriteRendererEA final : public DirectEA<engine::SpriteRenderer> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::SpriteRenderer& r, const ElementStateData& d) override {
        // Unlike the UImage kind, there is no size step, so isEnable has no effect in these
        // entries.
        r.sprite(ObjAs<engine::Sprite>(e, i, d, "Sprite"));
    }
    void Record(engine::SpriteRenderer& r, ElementStateData& sd) override { sd.obj = r.sprite(); }
};

class RendererMaterialEA final : public DirectEA<engine::Renderer> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::Renderer& r, const ElementStateData& d) override {
        // Apply and Record both use sharedMaterial, so the material recorded from one renderer is
        // the same object that is later put back, with an empty obj clearing it.
        r.sharedMaterial(ObjAs<engine::Material>(e, i, d, "Material"));
    }
    void Record(engine::Renderer& r, ElementStateData& sd) override { sd.obj = r.sharedMaterial(); }
};

class CameraFlagsElement final : public DirectEA<engine::Camera> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::Camera& c, const ElementStateData& d) override {
        // The number comes from stored data, so it is checked before the cast to the enum. Outside
        // the range the camera keeps its flags. The test relies on Skybox and Nothing being the
        // lowest and highest values, so a new enum value beyond them needs a change here.
        if (d.intValue < int32_t(engine::CameraClearFlags::Skybox) || d.intValue > int32_t(engine::CameraClearFlags::Nothing)) {
            Log::Error("element:{0} index:{1} clear flags {2} is no camera setting", e.type_key, i, d.intValue);
            return;
        }
        c.clearFlags(engine::CameraClearFlags(d.intValue));
    }
    void Record(engine::Camera& c, ElementStateData& sd) override { sd.intValue = int32_t(c.clearFlags()); }
};

class PlayAudioSound final : public DirectEA<engine::AudioSource> {
    void Apply(StateRoot*, const Element& e, int32_t i, engine::AudioSource& s, const ElementStateData& d) override {
        // The clip is replaced before Play so that the new one is heard. An entry without a clip,
        // or with an obj of another kind, leaves clip null and stops the source, which is how a
        // state silences it. Applying the same entry again calls Play again.
        s.clip = ObjAs<engine::AudioClip>(e, i, d, "AudioClip");
        if (s.clip) s.Play();
        else s.Stop();
    }
    // Records the clip whether or not it is playing, so the recorded entry starts it when applied.
    void Record(engine::AudioSource& s, ElementStateData& sd) override { sd.obj = s.clip.get(); }
};

// The target type is the general engine::Object, so the type check in DirectEA lets every live
// target through. Telling whether it is a streaming-asset texture is left to the slots, whose
// false result is ignored here.
class StreamingAssetTextureEA final : public DirectEA<engine::Object> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Object& t, const ElementStateData& d) override {
        if (StreamingAssetTextureSeam::setAssetPath) StreamingAssetTextureSeam::setAssetPath(t, d.strValue);
    }
    void Record(engine::Object& t, ElementStateData& sd) override {
        // The slot writes straight into the entry's strValue. With an empty slot the entry keeps
        // its old path.
        if (StreamingAssetTextureSeam::getAssetPath) StreamingAssetTextureSeam::getAssetPath(t, sd.strValue);
    }
};

// Switching a nested root switches its elements, which may name further
// roots; a loop in such data would never end, so nesting stops at a depth.
class StateRootEA final : public DirectEA<StateRoot> {
public:
    static constexpr int32_t kMaxDepth = 32;

private:
    void Apply(StateRoot*, const Element& e, int32_t i, StateRoot& sr, const ElementStateData& d) override {
        // Depths 0 to 31 pass and a switch at depth 32 is refused. If root A switches B and B
        // switches A again, the chain runs 32 levels, logs once at the next and then unwinds,
        // leaving the switches already begun to finish.
        if (depth_ >= kMaxDepth) {
            Log::Error("element:{0} index:{1} StateRoot:{2} nested {3} deep, not switched", e.type_key, i, sr.name(), depth_);
            return;
        }
        // The count covers the time of CurrentState, which can come back into this method through
        // the elements of the nested root. It is static, so it measures the whole chain and not
        // one root's share of it.
        ++depth_;
        try {
            sr.CurrentState(d.intValue);
        } catch (...) {
            // The level is given back on an exception too. A count left too high would shrink the
            // limit for all later switches until none passed.
            --depth_;
            throw;
        }
        --depth_;
    }
    void Record(StateRoot& sr, ElementStateData& sd) override { sd.intValue = sr.StateIndex; }
    static inline int32_t depth_ = 0;
};

// ---------------------------------------------------------------- animation

class PlayAnim final : public DirectEA<engine::Animator> {
    void Apply(StateRoot*, const Element&, int32_t, engine::Animator& a, const ElementStateData& d) override {
        // strValue names what to play, and Play is called on every application, even when the same
        // name was applied before.
        a.Play(d.strValue);
    }
    // What an animator is playing is not read back; the name is cleared and has to be filled in by
    // hand.
    void Record(engine::Animator&, ElementStateData& sd) override { sd.strValue.clear(); }
};

class EAGoAnimatorSetShow final : public DirectEA<zel::Animator::AnimatorSet> {
    void Apply(StateRoot*, const Element&, int32_t, zel::Animator::AnimatorSet& set, const ElementStateData& d) override {
        engine::SceneObject* go = set.sceneObject();
        if (d.isEnable) {
            go->SetActive(true);
            // BeginPlay is called here just for stateByEnable 0; with another value this agent
            // does no more than activate the object.
            if (set.stateByEnable == 0) set.BeginPlay();
        } else if (go->activeInHierarchy()) {
            // A visible object plays backwards and is not deactivated here, so that the hiding can
            // be seen.
            set.ReversePlay(true);
        } else {
            // Nothing can be seen when the object or a parent is inactive, so there is no reverse
            // play. Clearing the object's own flag still matters: without it the object would
            // appear once the parent is activated.
            go->SetActive(false);
        }
    }
    void Record(zel::Animator::AnimatorSet&, ElementStateData&) override {}
};

class PlayAnimSetAgent final : public DirectEA<zel::Animator::AnimatorSet> {
    void Apply(StateRoot*, const Element&, int32_t, zel::Animator::AnimatorSet& set, const ElementStateData& d) override {
        using zel::Animator::LoopType;
        // intValue picks the command, and 0 or an unknown number leaves the set as it is. For
        // example, 2 plays in reverse and 4 jumps to the end. The numbers are stored in entries,
        // so existing ones must keep their meaning.
        switch (d.intValue) {
            case 1: set.BeginPlay(); break;
            case 2: set.ReversePlay(false); break;
            case 3: set.ResetToStart(); break;
            case 4: set.ResetToEnd(); break;
            case 5: set.PlayLoop(LoopType::Restart, -1); break;
            case 6: set.PlayLoop(LoopType::Yoyo, -1); break;
            case 7: set.PlayLoop(LoopType::Incremental, -1); break;
            default: break;
        }
    }
    // A running set has no command to read back, so a recorded entry gets 0, which does nothing
    // when applied.
    void Record(zel::Animator::AnimatorSet&, ElementStateData& sd) override { sd.intValue = 0; }
};

// ---------------------------------------------------------------- smooth kinds

class UAlphaEA final : public TTTEASmooth<engine::Graphic> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        // The smooth kinds that hold a single number keep it in vector3.x of the entry; Init and
        // SetBySmooth have to agree on that field.
        if (auto* g = e.GetTarget<engine::Graphic>()) sd.vector3.x = g->color().a;
    }
    void InitBySmooth(engine::Graphic* g, SmoothData& sd) override { sd.Set(g->color().a); }
    void SetBySmooth(engine::Graphic* g, SmoothData* sd, const ElementStateData& esd, float p) override {
        // The colour is read anew on each step and just its alpha replaced, so red, green and blue
        // set by others during the move are kept. A move from alpha 1 to 0 writes 0.75 at progress
        // 0.25.
        engine::Color c = g->color();
        c.a = sd ? sd->Get(esd.vector3.x, p) : esd.vector3.x;
        g->color(c);
    }
};

class UColorEA final : public TTTEASmooth<engine::Graphic> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* g = e.GetTarget<engine::Graphic>()) sd.color32 = engine::Color32(g->color());
    }
    void InitBySmooth(engine::Graphic* g, SmoothData& sd) override { sd.Set(engine::Color32(g->color())); }
    // Alpha moves along with the other channels. When a UAlpha move runs on the same graphic, both
    // write the alpha and the later step in a frame wins. Each step blends from the recorded
    // start, not from the last frame's colour, so the byte rounding does not add up.
    void SetBySmooth(engine::Graphic* g, SmoothData* sd, const ElementStateData& esd, float p) override {
        g->color(ToColor(sd ? sd->Get(esd.color32, p) : esd.color32));
    }
};

class CanvasGroupEA final : public TTTEASmooth<engine::CanvasGroup> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* g = e.GetTarget<engine::CanvasGroup>()) sd.vector3.x = g->alpha();
    }
    void InitBySmooth(engine::CanvasGroup* g, SmoothData& sd) override { sd.Set(g->alpha()); }
    void SetBySmooth(engine::CanvasGroup* g, SmoothData* sd, const ElementStateData& esd, float p) override {
        // Fades the group as a whole through its one alpha; the colours of the graphics inside it
        // are not written.
        g->alpha(sd ? sd->Get(esd.vector3.x, p) : esd.vector3.x);
    }
};

template <engine::RectTransform::Axis A>
class RectSizeEA final : public TTTEASmooth<engine::RectTransform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* r = e.GetTarget<engine::RectTransform>()) sd.vector3.x = Size(*r);
    }
    void InitBySmooth(engine::RectTransform* r, SmoothData& sd) override { sd.Set(Size(*r)); }
    void SetBySmooth(engine::RectTransform* r, SmoothData* sd, const ElementStateData& esd, float p) override {
        // Sets the resulting size of the rect, not a difference to the anchors, so the same entry
        // gives the same width or height with stretched anchors as with fixed ones.
        r->SetSizeWithCurrentAnchors(A, sd ? sd->Get(esd.vector3.x, p) : esd.vector3.x);
    }

private:
    // Reads the rect's actual size because that is what SetSizeWithCurrentAnchors sets. Another
    // measure, such as the size relative to the anchors, would make a move on a stretched rect
    // start with a jump.
    static float Size(const engine::RectTransform& r) {
        return A == engine::RectTransform::Axis::Horizontal ? r.rect().width : r.rect().height;
    }
};
using UWidthEA = RectSizeEA<engine::RectTransform::Axis::Horizontal>;
using UHeightEA = RectSizeEA<engine::RectTransform::Axis::Vertical>;

class PositionEA final : public TTTEASmooth<engine::Transform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::Transform>()) sd.vector3 = t->localPosition();
    }
    void InitBySmooth(engine::Transform* t, SmoothData& sd) override { sd.Set(t->localPosition()); }
    void SetBySmooth(engine::Transform* t, SmoothData* sd, const ElementStateData& esd, float p) override {
        // Positions are local, so the move follows a parent that moves at the same time.
        t->localPosition(sd ? sd->Get(esd.vector3, p) : esd.vector3);
    }
};

// One local axis (1 = y, 2 = z) from vector3.x.
template <int Axis>
class PositionAxisEA final : public TTTEASmooth<engine::Transform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::Transform>()) sd.vector3.x = Of(t->localPosition());
    }
    void InitBySmooth(engine::Transform* t, SmoothData& sd) override { sd.Set(Of(t->localPosition())); }
    void SetBySmooth(engine::Transform* t, SmoothData* sd, const ElementStateData& esd, float p) override {
        // The position is read again on each step and one axis replaced. That lets a PosY and a
        // PosZ move run side by side on one transform, whereas a Pos move writes all three axes
        // and would override them.
        engine::Vector3 v = t->localPosition();
        (Axis == 1 ? v.y : v.z) = sd ? sd->Get(esd.vector3.x, p) : esd.vector3.x;
        t->localPosition(v);
    }

private:
    static float Of(engine::Vector3 v) { return Axis == 1 ? v.y : v.z; }
};
using PositionYEA = PositionAxisEA<1>;
using PositionZEA = PositionAxisEA<2>;

// The local z changes only when set at once or when the move ends.
class ZEnable final : public TTTEASmooth<engine::Transform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::Transform>()) sd.vector3.x = t->localPosition().z;
    }
    // There is nothing to record because SetBySmooth does not blend; it writes the stored z in a
    // single step.
    void InitBySmooth(engine::Transform*, SmoothData&) override {}
    void SetBySmooth(engine::Transform* t, SmoothData*, const ElementStateData& esd, float p) override {
        // Exact comparison is sound because both values are passed as literals: -1 by
        // TTTEASmooth::Set and 1 by Tick for the last step. With smoothTime 0.5, the steps at
        // progress 0.25 and 0.75 return here and the one at 1 writes z.
        if (p != 1.0f && p != -1.0f) return;
        engine::Vector3 v = t->localPosition();
        v.z = esd.vector3.x;
        t->localPosition(v);
    }
};

class RPositionEA final : public TTTEASmooth<engine::RectTransform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* r = e.GetTarget<engine::RectTransform>()) {
            const engine::Vector2 a = r->anchoredPosition();
            sd.vector3 = {a.x, a.y, 0.0f};
        }
    }
    void InitBySmooth(engine::RectTransform* r, SmoothData& sd) override {
        const engine::Vector2 a = r->anchoredPosition();
        // The two anchored coordinates travel in a Vector3 with z 0 so that the three-component
        // blend can serve them; SetBySmooth drops the z again.
        sd.Set(engine::Vector3{a.x, a.y, 0.0f});
    }
    void SetBySmooth(engine::RectTransform* r, SmoothData* sd, const ElementStateData& esd, float p) override {
        const engine::Vector3 v = sd ? sd->Get(esd.vector3, p) : esd.vector3;
        r->anchoredPosition = engine::Vector2{v.x, v.y};
    }
};

// Edge insets (left, right, top, bottom) against the anchors.
class RRectEA final : public TTTEASmooth<engine::RectTransform> {
public:
    static engine::Vector4 Insets(const engine::RectTransform& r) {
        const engine::Vector2 mn = r.offsetMin(), mx = r.offsetMax();
        // The right and top offsets are negated so that a positive number means inward on all four
        // edges. offsetMin (10, 20) and offsetMax (-30, -40) give left 10, right 30, top 40,
        // bottom 20.
        return {mn.x, -mx.x, -mx.y, mn.y};
    }
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* r = e.GetTarget<engine::RectTransform>()) sd.vector4 = Insets(*r);
    }
    void InitBySmooth(engine::RectTransform* r, SmoothData& sd) override { sd.SetV4(Insets(*r)); }
    void SetBySmooth(engine::RectTransform* r, SmoothData* sd, const ElementStateData& esd, float p) override {
        const engine::Vector4 v = sd ? sd->Get(esd.vector4, p) : esd.vector4;
        // Undoes Insets: left and bottom go to offsetMin, and right and top go negated to
        // offsetMax. Insets (10, 30, 40, 20) give (10, 20) and (-30, -40) again. A change to the
        // order in one place needs the same change in the other.
        r->offsetMin(engine::Vector2{v.x, v.w});
        r->offsetMax(engine::Vector2{-v.y, -v.z});
    }
};

class RectTransformPosY final : public TTTEASmooth<engine::RectTransform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* r = e.GetTarget<engine::RectTransform>()) sd.vector3.x = r->anchoredPosition().y;
    }
    void InitBySmooth(engine::RectTransform* r, SmoothData& sd) override { sd.Set(r->anchoredPosition().y); }
    void SetBySmooth(engine::RectTransform* r, SmoothData* sd, const ElementStateData& esd, float p) override {
        // Starts from the present anchored position so that x keeps its value, even if it is being
        // changed elsewhere during the move.
        engine::Vector2 a = r->anchoredPosition();
        a.y = sd ? sd->Get(esd.vector3.x, p) : esd.vector3.x;
        r->anchoredPosition = a;
    }
};

// Each Euler angle on its own (a move from 350 to 10 turns back through 180).
class RotateEA final : public TTTEASmooth<engine::Transform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::Transform>()) sd.vector3 = t->localEulerAngles();
    }
    // Uses the plain vector slot and not SetAngle, whose counterpart GetAngle blends whole
    // rotations. Blending the numbers allows turns of more than half a circle: from 0 to 270
    // passes 135 at progress 0.5.
    void InitBySmooth(engine::Transform* t, SmoothData& sd) override { sd.Set(t->localEulerAngles()); }
    void SetBySmooth(engine::Transform* t, SmoothData* sd, const ElementStateData& esd, float p) override {
        t->localEulerAngles(sd ? sd->Get(esd.vector3, p) : esd.vector3);
    }
};

class ScaleEA final : public TTTEASmooth<engine::Transform> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::Transform>()) sd.vector3 = t->localScale();
    }
    void InitBySmooth(engine::Transform* t, SmoothData& sd) override { sd.Set(t->localScale()); }
    void SetBySmooth(engine::Transform* t, SmoothData* sd, const ElementStateData& esd, float p) override {
        // The axes are blended separately. A flip from 1 to -1 passes through 0 at progress 0.5,
        // where the object has no extent on that axis.
        t->localScale(sd ? sd->Get(esd.vector3, p) : esd.vector3);
    }
};

class TMColor final : public TTTEASmooth<engine::TextMesh> {
public:
    void Init(StateRoot*, Element& e, ElementStateData& sd) override {
        if (auto* t = e.GetTarget<engine::TextMesh>()) sd.color32 = engine::Color32(t->color());
    }
    void InitBySmooth(engine::TextMesh* t, SmoothData& sd) override { sd.Set(engine::Color32(t->color())); }
    void SetBySmooth(engine::TextMesh* t, SmoothData* sd, const ElementStateData& esd, float p) override {
        // Blends byte channels from the recorded start as the UColor kind does; the separate kind
        // is needed because that one accepts engine::Graphic targets only.
        t->color(ToColor(sd ? sd->Get(esd.color32, p) : esd.color32));
    }
};

// ---------------------------------------------------------------- the table

namespace {
struct Table {
    // Indexed by the number of the Type and owner of the agents. A running move keeps a bare
    // pointer to its agent as the step to call, so agents must not be replaced or destroyed while
    // moves run.
    std::array<std::unique_ptr<ElementAgent>, Factory::kCount> factorys;
    Table() {
        // A kind added to Type needs a put below. A slot that is left out stays null, and Get
        // would hand that null to its caller. A second put for the same kind destroys the first
        // agent.
        auto put = [this](Type t, std::unique_ptr<ElementAgent> a) { factorys[size_t(t)] = std::move(a); };
        put(Type::Go, Factory::Create<GoEA>("对象"));
        put(Type::UImage, Factory::Create<UImageEA>("U精灵"));
        put(Type::UOutline, Factory::Create<UOutlineEA>("U描边"));
        put(Type::UText, Factory::Create<UTextEA>("U文本"));
        put(Type::UTextFont, Factory::Create<UTextFontEA>("字体"));
        put(Type::UAlpha, Factory::Create<UAlphaEA>("U透明"));
        put(Type::UWidth, Factory::Create<UWidthEA>("U宽度"));
        put(Type::UHeight, Factory::Create<UHeightEA>("U高度"));
        put(Type::UColor, Factory::Create<UColorEA>("U颜色"));
        put(Type::UMaterial, Factory::Create<UMaterialEA>("U材质"));
        put(Type::UGradient, Factory::Create<UGradientEA>("U颜色渐变"));
        put(Type::CanvasGroup, Factory::Create<CanvasGroupEA>("透明"));
        put(Type::Behaviour, Factory::Create<EABehaviour>("组件"));
        put(Type::Graphic, Factory::Create<UGraphicEA>("射线检测"));
        // This kind is valid in stored data but does nothing, so it gets the no-op agent to keep
        // its slot filled; ImageModel below is handled alike.
        put(Type::PlayCartoon, Factory::Create<NoneEA>(""));
        put(Type::SpriteRenderder, Factory::Create<SpriteRendererEA>("2D精灵"));
        put(Type::Pos, Factory::Create<PositionEA>("位置"));
        put(Type::PosY, Factory::Create<PositionYEA>("位置Y"));
        put(Type::PosZ, Factory::Create<PositionZEA>(""));
        put(Type::ZEnable, Factory::Create<ZEnable>("延迟Z"));
        put(Type::AnchoredPos, Factory::Create<RPositionEA>("R位置"));
        put(Type::Rect, Factory::Create<RRectEA>("R对齐"));
        put(Type::AnchoredPosY, Factory::Create<RectTransformPosY>("描位Y"));
        put(Type::Rotate, Factory::Create<RotateEA>("旋转"));
        put(Type::Scale, Factory::Create<ScaleEA>("缩放"));
        put(Type::StateRoot, Factory::Create<StateRootEA>("状态"));
        put(Type::PlayAnim, Factory::Create<PlayAnim>("动画"));
        put(Type::AnimatorSetShow, Factory::Create<EAGoAnimatorSetShow>("ASet显隐"));
        put(Type::PAS, Factory::Create<PlayAnimSetAgent>("AS播放"));
        put(Type::SAT, Factory::Create<StreamingAssetTextureEA>("SA贴图"));
        put(Type::SoundByName, Factory::Create<PlaySound>("文音"));
        put(Type::SoundByRes, Factory::Create<PlayAudioSound>("资音"));
        put(Type::ImageModel, Factory::Create<NoneEA>(""));
        put(Type::CameraFlags, Factory::Create<CameraFlagsElement>("相清"));
        put(Type::TMColor, Factory::Create<TMColor>("3D文本"));
        put(Type::RM, Factory::Create<RendererMaterialEA>("材质"));
    }
};
}  // namespace

ElementAgent* Factory::Get(Type type) {
    // Built on the first call and kept until the program ends, so the pointers handed out stay
    // valid and belong to the table. One agent serves all elements of its kind, which works
    // because the state of a move lives in its SmoothData.
    static const Table table;
    const auto i = int32_t(type);
    // A number outside 0 to kCount - 1, as bad stored data could hold, is served by slot 0, so the
    // array is not read out of bounds. With 36 kinds, 35 is the last index used as it is, and both
    // 36 and -1 become 0.
    return table.factorys[size_t(i >= 0 && i < kCount ? i : 0)].get();
}

}  // namespace BF::SR
