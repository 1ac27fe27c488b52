// Registration of the list views, their items and the recycling hot list.
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/widgets/CycloListView.h"
#include "ui/widgets/HotListView.h"

namespace BF {

namespace {
// Shared registration for a hot list view. V must offer every member named here, including the two
// static fields and ScrollToBottom; a type lacking one fails to compile when the template is
// instantiated.
template <class V>
void HotView(rt::ModuleBuilder& m, std::string_view name) {
    engine::ComponentClass<V>(m, name)
        .template Base<engine::VirtualListViewBase>()
        .Field("customizeData", &V::customizeData)
        .Field("animData", &V::animData)
        .StaticField("s_Awake", &V::s_Awake)
        .StaticField("s_PlayDefault", &V::s_PlayDefault)
        .Method(
            "ScrollToBottom", +[](V& v) { v.ScrollToBottom(); })
        .Method(
            "SetScrollUpdate", +[](V& v) { v.SetScrollUpdate(); })
        .Method(
            "GetLastVisibleIndex", +[](V& v) { return v.GetLastVisibleIndex(); })
        .Method(
            "StopAnim", +[](V& v) { v.StopAnim(); })
        .Method(
            "get_refType", +[](V& v) { return v.refType(); });
}
}  // namespace

// The strings are the registered names and stand apart from the C++ identifiers: after a C++
// rename only the member pointer or lambda changes, while a changed string changes the name that
// lookups must use.
DURU_REGISTER_TYPES(RegisterListTypes) {
    // The two getters go through lambdas because their registered names, with the `get_` prefix,
    // differ from the C++ methods they forward to.
    engine::ComponentClass<HotListItem>(m, "BF.HotListItem")
        .Base<engine::VirtualListItem>()
        .Field("selectSR", &HotListItem::selectSR)
        .Field("customizeData", &HotListItem::customizeData)
        .Method("OnFunction", &HotListItem::OnFunction)
        .Method(
            "get_refType", +[](HotListItem& i) { return i.refType(); })
        .Method(
            "get_instance", +[](HotListItem& i) { return i.instance(); });
    HotView<HotListView>(m, "BF.HotListView");
    // Spelled out instead of going through HotView, because this registration has neither the
    // static fields nor ScrollToBottom that the template requires.
    engine::ComponentClass<HotTileView>(m, "BF.HotTileView")
        .Base<engine::VirtualListViewBase>()
        .Field("customizeData", &HotTileView::customizeData)
        .Field("animData", &HotTileView::animData)
        .Method(
            "SetScrollUpdate", +[](HotTileView& v) { v.SetScrollUpdate(); })
        .Method(
            "GetLastVisibleIndex", +[](HotTileView& v) { return v.GetLastVisibleIndex(); })
        .Method(
            "StopAnim", +[](HotTileView& v) { v.StopAnim(); })
        .Method(
            "get_refType", +[](HotTileView& v) { return v.refType(); });
    rt::Class<CycloParams>(m, "BF.CycloParams").Serializable().Base<engine::RecyclingParams>();
    engine::ComponentClass<CycloListItem>(m, "BF.CycloListItem")
        .Base<zel::ILScriptor>()
        .Field("isInit", &CycloListItem::isInit)
        .Method("Init", &CycloListItem::Init);
    // Built on the recycling adapter and not on the virtual list base of the hot views, so it
    // shares none of their scroll or animation entries.
    engine::ComponentClass<CycloListView>(m, "BF.CycloListView")
        .Base<engine::RecyclingAdapterBase>()
        .Field("_Params", &CycloListView::_Params)
        .Field("customizeData", &CycloListView::customizeData)
        .Method(
            "get_refType", +[](CycloListView& v) { return v.refType(); });
}

}  // namespace BF
