// The panel base, the panel manager and their small parts in the type
// registry: stored fields (so that panel assets and the UI root are
// templates), the operations the hot code calls by name, and the hot-fix
// hooks as static delegate fields.
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/Button.h"
#include "runtime/Builder.h"
#include "scene/TitleSystem.h"
#include "ui/panels/BlurOpen.h"
#include "ui/panels/PanelCameraRoot.h"
#include "ui/panels/UISystem.h"
#include "uiinput/UIEventSystem.h"

// The strings registered here are the names that assets and hot code use, so they must stay stable
// even when a C++ member is renamed. Some already differ from their member: "isFixedPanel" is
// bound to isFixedPanel_ and "isBlurExcep" to isBlurExcep_. The compiler checks the member
// pointers but not the strings, so a mistyped name still builds. The block stands outside the
// namespace, which is why it opens BF for itself.
DURU_REGISTER_TYPES(RegisterPanels) {
    using namespace BF;
    using P = UIPanelBase;
    using U = UISystem;

    // The plus sign joins an outer type to its nested type, as .NET reflection names do, so a
    // lookup by name has to include it. The numbers come from the C++ enumerators: reordering
    // those changes the registered values without an edit here, while a new state needs its own
    // Value line before it has a registered name.
    rt::Enum<P::State>(m, "BF.UIPanelBase+State")
        .Value("Null", P::State::Null)
        .Value("Inited", P::State::Inited)
        .Value("ShowAniming", P::State::ShowAniming)
        .Value("Show", P::State::Show)
        .Value("Hiding", P::State::Hiding)
        .Value("Hide", P::State::Hide);
    // Kept by hand like the enum above: a new enumerator needs a line here.
    rt::Enum<P::BloomType>(m, "BF.UIPanelBase+BloomType")
        .Value("Close", P::BloomType::Close)
        .Value("Open", P::BloomType::Open)
        .Value("Ignore", P::BloomType::Ignore);
    // The C++ type is PanelHeaderEntry at namespace level, but it is registered as a type nested
    // in the panel base, so a search for one name does not find the other. A member added to the
    // struct needs its own Field line to be reachable by name.
    rt::Class<PanelHeaderEntry>(m, "BF.UIPanelBase+Header")
        .Serializable()
        .Field("partName", &PanelHeaderEntry::partName)
        .Field("Params", &PanelHeaderEntry::Params)
        .Field("adv", &PanelHeaderEntry::adv)
        .Field("isActive", &PanelHeaderEntry::isActive)
        .Field("isNeedRefresh", &PanelHeaderEntry::isNeedRefresh);

    // The entries run in three groups: fields, methods, then static hooks. The cast on MoveToFront
    // selects the overload without parameters, since a bare overloaded name gives the template
    // nothing to choose by. Hooks are static, so one delegate serves every panel, and
    // PanelHooks::Run passes it the instance as the first argument. The hook and method lists do
    // not match one to one: s_Init and s_HideImp have no method entry here, while Refresh and
    // AddDepth have no hook entry.
    engine::ComponentClass<P>(m, "BF.UIPanelBase")
        .Base<RedAndModuleMono>()
        .Field("headers", &P::headers)
        .Field("isFullScreen", &P::isFullScreen)
        .Field("isHideMainPanel", &P::isHideMainPanel)
        .Field("panelName", &P::panelName)
        .Field("bloomType", &P::bloomType)
        .Field("ShowSoundName", &P::ShowSoundName)
        .Field("isClickSpaceExitPanel", &P::isClickSpaceExitPanel)
        .Field("isFixedPanel", &P::isFixedPanel_)
        .Field("playCloseAnim", &P::playCloseAnim)
        .Field("isExclusive", &P::isExclusive)
        .Field("defaultDepth", &P::defaultDepth)
        .Field("closeUbutton", &P::closeUbutton)
        .Field("m_PanelHeadRoot", &P::m_PanelHeadRoot)
        .Field("m_PanelBottomRoot", &P::m_PanelBottomRoot)
        .Field("showBottomState", &P::showBottomState)
        .Field("useEscapeKey", &P::useEscapeKey)
        .Field("startBlurExcep", &P::startBlurExcep)
        .Field("isBlurExcep", &P::isBlurExcep_)
        .Field("panelType", &P::panelType)
        .Field("state", &P::state)
        .Field("needRefreshHeader", &P::needRefreshHeader)
        .Field("showPanelFrameCount", &P::showPanelFrameCount)
        .Field("last_hide_timer", &P::last_hide_timer)
        .Method("Show", &P::Show)
        .Method("Hide", &P::Hide)
        .Method("Refresh", &P::Refresh)
        .Method("DestroySelf", &P::DestroySelf)
        .Method("OnCloseBtnClick", &P::OnCloseBtnClick)
        .Method("OnEscapeKey", &P::OnEscapeKey)
        .Method("MoveToFront", static_cast<void (P::*)()>(&P::MoveToFront))
        .Method("AddDepth", &P::AddDepth)
        .Method("DefaultDepth", &P::DefaultDepth)
        .Method("UpdateZ", &P::UpdateZ)
        .Method("HidePanel", &P::HidePanel)
        .Method("PlayOpenSound", &P::PlayOpenSound)
        .Method("ForceUpdateMask", &P::ForceUpdateMask)
        .Method("SetClickSpaceExitPanel", &P::SetClickSpaceExitPanel)
        .StaticField("s_OnEscapeKey", &P::s_OnEscapeKey)
        .StaticField("s_InitCanvas", &P::s_InitCanvas)
        .StaticField("s_Init", &P::s_Init)
        .StaticField("s_InitAnimatorSet", &P::s_InitAnimatorSet)
        .StaticField("s_UpdateZ", &P::s_UpdateZ)
        .StaticField("s_Show", &P::s_Show)
        .StaticField("s_PlayOpenSound", &P::s_PlayOpenSound)
        .StaticField("s_Hide", &P::s_Hide)
        .StaticField("s_OnDisable", &P::s_OnDisable)
        .StaticField("s_DestroySelf", &P::s_DestroySelf)
        .StaticField("s_OnDestroy", &P::s_OnDestroy)
        .StaticField("s_OnCloseBtnClick", &P::s_OnCloseBtnClick)
        .StaticField("s_OnAnimPlayEnd", &P::s_OnAnimPlayEnd)
        .StaticField("s_isCanHidePanel", &P::s_isCanHidePanel)
        .StaticField("s_HideImp", &P::s_HideImp)
        .StaticField("s_HidePanel", &P::s_HidePanel);

    // Unlike the header entry above and the lock screen below, this type is not marked
    // Serializable.
    rt::Class<U::InitPanelData>(m, "BF.UISystem+InitPanelData")
        .Field("args", &U::InitPanelData::args)
        .Field("isPlayAnim", &U::InitPanelData::isPlayAnim)
        .Field("isHide", &U::InitPanelData::isHide);
    // The manager registers a lockScreen field further down. Marking this class Serializable and
    // listing its three members describes the contents of that field as well as the field itself.
    rt::Class<U::LockScreen>(m, "BF.UISystem+LockScreen")
        .Serializable()
        .Field("lockRoot", &U::LockScreen::lockRoot)
        .Field("thumbRoot", &U::LockScreen::thumbRoot)
        .Field("thumb", &U::LockScreen::thumb);

    // Lookups that yield raw pointers go through small lambdas that wrap the result in a handle,
    // so the hot code never receives a bare pointer. The unary plus turns each lambda into a plain
    // function pointer, which works only while it captures nothing. Where a lambda takes U&, that
    // parameter is the instance; Get has none and is registered as static. The casts pick the
    // ShowPanel and HidePanel overloads that take a panel name. The instance property calls
    // U::instance() on each read, so it does not hold on to an earlier manager.
    engine::ComponentClass<U>(m, "BF.UISystem")
        .Base<engine::Behaviour>()
        .Field("control", &U::control)
        .Field("livePanelMax", &U::livePanelMax)
        .Field("mTopPanelRoot", &U::mTopPanelRoot)
        .Field("waiting", &U::waiting)
        .Field("title3DSys", &U::title3DSys)
        .Field("title2DSys", &U::title2DSys)
        .Field("eventSystem", &U::eventSystem)
        .Field("tipCanvas", &U::tipCanvas)
        .Field("topCamera", &U::topCamera)
        .Field("mPanelRoot", &U::mPanelRoot)
        .Field("panelCanvas", &U::panelCanvas)
        .Field("notifyList", &U::notifyList)
        .Field("marqueeList", &U::marqueeList)
        .Field("collectEffectMgr", &U::collectEffectMgr)
        .Field("bulletShow", &U::bulletShow)
        .Field("lockScreen", &U::lockScreen)
        .Field("mPanelHeader", &U::mPanelHeader)
        .Field("mPanelBottom", &U::mPanelBottom)
        .Field("isActiveBloom", &U::isActiveBloom)
        .Field("MainPanelType", &U::MainPanelType)
        .StaticProperty("instance", +[] { return engine::Handle<U>(U::instance()); })
        .StaticMethod("Get", +[](std::string type) { return engine::Handle<P>(U::Get(type)); })
        .Method("ShowPanel", static_cast<void (U::*)(const std::string&, rt::Object, bool)>(&U::ShowPanel))
        .Method("ShowPanelAsync", &U::ShowPanelAsync)
        .Method("HidePanel", static_cast<void (U::*)(const std::string&, bool)>(&U::HidePanel))
        .Method("GetByType", +[](U& u, std::string type) { return engine::Handle<P>(u.GetByType(type)); })
        .Method("IsShow", &U::IsShow)
        .Method("GetShowPanelByType",
                +[](U& u, std::string type) { return engine::Handle<P>(u.GetShowPanelByType(type)); })
        .Method("CheckIsLoadingPanel", &U::CheckIsLoadingPanel)
        .Method("DestroyPanel", &U::DestroyPanel)
        .Method("DestroyHidePanel", &U::DestroyHidePanel)
        .Method("DestroySelf", &U::DestroySelf)
        .Method("PointerOverScenelet",
                +[](U& u) { return engine::Handle<engine::SceneObject>(u.PointerOverScenelet()); })
        .Method("PointerOverGameObject",
                +[](U& u) { return engine::Handle<engine::SceneObject>(u.PointerOverGameObject()); })
        .Method("isContain", &U::isContain)
        .Method("ManualUpdate", &U::ManualUpdate)
        .Method("ManualLateUpdate", &U::ManualLateUpdate)
        .Method("SetOpenBloom", &U::SetOpenBloom)
        .Method("BeginLock", &U::BeginLock)
        .Method("EnableTitle3DSyetem", &U::EnableTitle3DSyetem)
        .Method("DisableTitle3DSyetem", &U::DisableTitle3DSyetem)
        .Method("EnableTitle2DSyetem", &U::EnableTitle2DSyetem)
        .Method("DisableTitle2DSyetem", &U::DisableTitle2DSyetem)
        .Property("LoadingCount", &U::LoadingCount)
        .Property("PanelCount", &U::PanelCount)
        .StaticField("s_ManualUpdate", &U::s_ManualUpdate)
        .StaticField("s_ManualLateUpdate", &U::s_ManualLateUpdate)
        .StaticField("s_UpdateByFullPanel", &U::s_UpdateByFullPanel)
        .StaticField("s_UpdateByExclusivePanel", &U::s_UpdateByExclusivePanel)
        .StaticField("s_UpdateByBlur", &U::s_UpdateByBlur)
        .StaticField("s_UpdateByPanelHeader", &U::s_UpdateByPanelHeader)
        .StaticField("s_CurrentHideMainPanel", &U::s_CurrentHideMainPanel)
        .StaticField("s_isContain", &U::s_isContain)
        .StaticField("s_PointerOverScenelet", &U::s_PointerOverScenelet)
        .StaticField("s_DestroyPanel", &U::s_DestroyPanel)
        .StaticField("s_CreatePanelCanvas", &U::s_CreatePanelCanvas)
        .StaticField("s_FreePanelCanvas", &U::s_FreePanelCanvas)
        .StaticField("s_ShowPanelAsync", &U::s_ShowPanelAsync)
        .StaticField("s_OnPanelLoadEnd", &U::s_OnPanelLoadEnd);

    // The single registered member is isOpen, so a further setting needs its own Field line to be
    // reachable by name.
    engine::ComponentClass<BlurOpen>(m, "BF.BlurOpen").Base<engine::Behaviour>().Field("isOpen", &BlurOpen::isOpen);
}
