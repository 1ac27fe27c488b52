// Registration of the tabbed panels and their pages.
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/widgets/HotTablePanel.h"
#include "ui/widgets/TablePanel.h"

namespace BF {

// Describes the panels, the pages and their list entries to the runtime under string names, so
// that fields can be stored and methods called by name. The entry classes and the opening request
// are registered as serializable, the panels and pages as components with their base class. Some
// methods go through a lambda, for instance to return a handle where the class returns a raw
// pointer. What a TablePanel sets while running, such as Current and showData, is not registered.
DURU_REGISTER_TYPES(RegisterTableTypes) {
    using SD = TablePanel::ShowData;
    // Overload picks the GetArg that takes an index, since ShowData also has one without
    // parameters.
    rt::Class<SD>(m, "BF.TablePanel+ShowData")
        .Serializable()
        .Field("showPage", &SD::showPage)
        .Field("showPageIndex", &SD::showPageIndex)
        .Field("args", &SD::args)
        .Method("GetArg", rt::Overload<int32_t>(&SD::GetArg))
        .Method("ReleaseArg", &SD::ReleaseArg);
    rt::Class<PageData>(m, "BF.PageData").Serializable().Field("page", &PageData::page);
    rt::Class<HotPageData>(m, "BF.HotPageData").Serializable().Field("page", &HotPageData::page);
    // The lambda goes through the public Show because ShowPage is protected here, and its
    // parameter types settle which Show overload is called.
    engine::ComponentClass<TablePanel>(m, "BF.TablePanel")
        .Base<UIPanelBase>()
        .Field("PageList", &TablePanel::PageList)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Method(
            "Show", +[](TablePanel& p, const std::string& type, rt::Object args) { p.Show(type, args); });
    // Of the page's own fields only the tab link is registered; parent and state are written when
    // the panel initialises the page.
    engine::ComponentClass<TablePage>(m, "BF.TablePage")
        .Base<engine::Behaviour>()
        .Field("stateRoot", &TablePage::stateRoot);
    engine::ComponentClass<HotTablePanel>(m, "BF.HotTablePanel")
        .Base<UIHotPanel>()
        .Field("PageList", &HotTablePanel::PageList)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("isSaveLastPage", &HotTablePanel::isSaveLastPage)
        .Method(
            "ShowType", +[](HotTablePanel& p, int32_t i, rt::Object args) { p.ShowType(i, args); })
        .Method(
            "ShowPage", +[](HotTablePanel& p, const std::string& t, rt::Object args) { p.ShowPage(t, args); })
        .Method("ReleaseArg", &HotTablePanel::ReleaseArg)
        .Method(
            "GetShowPage", +[](HotTablePanel& p) { return engine::Handle<HotTablePage>(p.GetShowPage()); })
        .Method(
            "GetToggleByIndex", +[](HotTablePanel& p, int32_t i) {
                return engine::Handle<engine::RectTransform>(p.GetToggleByIndex(i));
            });
    engine::ComponentClass<HotTablePage>(m, "BF.HotTablePage")
        .Base<engine::Behaviour>()
        .Field("customizeData", &HotTablePage::customizeData)
        .Field("stateRoot", &HotTablePage::stateRoot)
        .Method("OnEvent", &HotTablePage::OnEvent)
        .Method("OnFunction", &HotTablePage::OnFunction)
        .Method("SetVisible", &HotTablePage::SetVisible)
        .Method("IsVisible", &HotTablePage::IsVisible)
        .Method(
            "get_pageType", +[](HotTablePage& p) { return p.pageType(); });
}

}  // namespace BF
