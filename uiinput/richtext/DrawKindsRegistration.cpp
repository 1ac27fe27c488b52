// The animated draw kinds: made by DrawFactory, and what hot code reaches of
// them by name.
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/CartoonDraw.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/ISpriteDraw.h"
#include "uiinput/richtext/OutlineDraw.h"
#include "uiinput/richtext/Tweener.h"

namespace ZEL {

// Hands DrawFactory a maker for each of the six kinds from Alpha to ISprite; Default is not among
// them. A maker takes no arguments, so what a kind needs from the start must be set by its
// constructor: AlphaDraw, for instance, turns its blink on there.
void RegisterDrawKinds() {
    DrawFactory::Register(DrawType::Alpha, [] { return std::make_unique<AlphaDraw>(); });
    DrawFactory::Register(DrawType::Offset, [] { return std::make_unique<OffsetDraw>(); });
    DrawFactory::Register(DrawType::OffsetAndAlpha, [] { return std::make_unique<AlphaOffsetDraw>(); });
    DrawFactory::Register(DrawType::Outline, [] { return std::make_unique<OutlineDraw>(); });
    DrawFactory::Register(DrawType::Cartoon, [] { return std::make_unique<CartoonDraw>(); });
    DrawFactory::Register(DrawType::ISprite, [] { return std::make_unique<ISpriteDraw>(); });
}

namespace {
// Every draw type has its factory once the library is loaded.
const bool kRegistered = (RegisterDrawKinds(), true);
}  // namespace

}  // namespace ZEL

// The strings are the names these types and members are looked up by, separate from the C++
// identifiers: renaming a member needs just its pointer changed here, while changing a string
// breaks whoever asks for the old one.
DURU_REGISTER_TYPES(RegisterRichTextDraws) {
    using namespace ZEL;
    // Each enumerator is paired with its text by hand, so a new one has no name until it is added
    // here.
    rt::Enum<Tweener::Method>(m, "ZEL.Tweener+Method")
        .Value("Linear", Tweener::Method::Linear)
        .Value("EaseIn", Tweener::Method::EaseIn)
        .Value("EaseOut", Tweener::Method::EaseOut)
        .Value("EaseInOut", Tweener::Method::EaseInOut)
        .Value("BounceIn", Tweener::Method::BounceIn)
        .Value("BounceOut", Tweener::Method::BounceOut);
    rt::Enum<Tweener::Style>(m, "ZEL.Tweener+Style")
        .Value("Once", Tweener::Style::Once)
        .Value("Loop", Tweener::Style::Loop)
        .Value("PingPong", Tweener::Style::PingPong);
    rt::Class<Tweener>(m, "ZEL.Tweener")
        .Field("method", &Tweener::method)
        .Field("style", &Tweener::style)
        .Field("duration", &Tweener::duration)
        .Method("Update", &Tweener::Update)
        .Method("Play", &Tweener::Play)
        .Method("ResetToBeginning", &Tweener::ResetToBeginning)
        .Method("Toggle", &Tweener::Toggle);
    // A value written to alpha is not shown as it stands: the next step moves it by 0.05 first, so
    // 0.5 on the way down is drawn as 0.45.
    rt::Class<AlphaEffect>(m, "ZEL.AlphaEffect")
        .Field("isFoward", &AlphaEffect::isFoward)
        .Field("space_timer", &AlphaEffect::space_timer)
        .Field("alpha", &AlphaEffect::alpha);
    // Corners written here bypass the finite check in OffsetEffect::Set; UpdateRect still refuses
    // an offset that is not finite, and the rectangle then stays where it was.
    rt::Class<OffsetEffect>(m, "ZEL.OffsetEffect")
        .Field("xMin", &OffsetEffect::xMin)
        .Field("yMin", &OffsetEffect::yMin)
        .Field("xMax", &OffsetEffect::xMax)
        .Field("yMax", &OffsetEffect::yMax)
        .Field("speed", &OffsetEffect::speed);
    rt::Class<EffectDrawObjec>(m, "ZEL.EffectDrawObjec");
    rt::Class<AlphaDraw>(m, "ZEL.AlphaDraw");
    rt::Class<OffsetDraw>(m, "ZEL.OffsetDraw").Method("Set", &OffsetDraw::Set);
    // Registered by type alone; C++ code sets the jitter range through AlphaOffsetDraw::Set or
    // SetOffsetRange.
    rt::Class<AlphaOffsetDraw>(m, "ZEL.AlphaOffsetDraw");
    rt::Class<OutlineDraw>(m, "ZEL.OutlineDraw")
        .Field("currentWidth", &OutlineDraw::currentWidth)
        .Field("maxWidth", &OutlineDraw::maxWidth);
    rt::Class<CartoonDraw>(m, "ZEL.CartoonDraw")
        .Field("frameIndex", &CartoonDraw::frameIndex)
        .Field("mDelta", &CartoonDraw::mDelta)
        .Field("currentIsEmpty", &CartoonDraw::currentIsEmpty)
        .Method("isOpenAlpha", &CartoonDraw::isOpenAlpha)
        .Method("isOpenOffset", &CartoonDraw::isOpenOffset);
    rt::Class<ISpriteDraw>(m, "ZEL.ISpriteDraw")
        .Field("isRebuild", &ISpriteDraw::isRebuild)
        .Field("isCurrentEmpty", &ISpriteDraw::isCurrentEmpty)
        .Method("isNeedRebuild", &ISpriteDraw::isNeedRebuild);
}
