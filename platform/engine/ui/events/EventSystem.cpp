/*
 * Keeps the lists of enabled raycasters and event systems, and drives UI input from the first
 * active system, the only one that ticks. Each tick updates the system's input modules, chooses
 * one and lets it process input. RaycastAll collects hits from the listed raycasters and sorts
 * them front to back, and SetSelectedGameObject moves the selection, sending deselect before
 * select. Lists and fields hold weak handles that are read again before use, since the code called
 * in between may destroy objects.
 */
#include "engine/ui/events/EventSystem.h"

#include <algorithm>
#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/objects/ScratchVector.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "engine/ui/events/InputModules.h"
#include "runtime/Builder.h"

namespace engine {
namespace {

// A function-local static is built on first use, so the list exists whenever the first raycaster
// registers.
std::vector<Handle<BaseRaycaster>>& Raycasters() {
    static std::vector<Handle<BaseRaycaster>> list;
    return list;
}

// Order matters here: current() returns the first active entry, and a system that is disabled and
// enabled again moves to the end.
std::vector<Handle<EventSystem>>& Systems() {
    static std::vector<Handle<EventSystem>> list;
    return list;
}

// Drops handles whose object is gone and keeps the others in order.
template <class T>
void Prune(std::vector<Handle<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handle<T>& h) { return !h; }), list.end());
}

}  // namespace

// ---- raycasters ----

void BaseRaycaster::OnEnable() {
    auto& list = Raycasters();
    Prune(list);
    // The search makes a repeated OnEnable harmless; a duplicate entry would be raycast twice.
    if (std::find(list.begin(), list.end(), Handle<BaseRaycaster>(this)) == list.end()) list.emplace_back(this);
}

// Does nothing for a raycaster that is not listed, so OnDestroy and Reregister can call it in any
// state.
void BaseRaycaster::OnDisable() {
    auto& list = Raycasters();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const Handle<BaseRaycaster>& h) { return !h || h.get() == this; }),
               list.end());
}

void BaseRaycaster::OnDestroy() { OnDisable(); }

// Moves an active raycaster to the end of the list: with A, B, C, reregistering A gives B, C, A.
// An inactive one is just removed.
void BaseRaycaster::Reregister() {
    OnDisable();
    if (isActiveAndEnabled()) OnEnable();
}

void BaseRaycaster::OnCanvasHierarchyChanged() { Reregister(); }
void BaseRaycaster::OnTransformParentChanged() { Reregister(); }

const MessageTable* BaseRaycaster::messageTable() const {
    // The qualified Behaviour call supplies the inherited handlers; an unqualified one would
    // dispatch back into this function while its static is being built.
    static const MessageTable table =
        MessageTable::Builder<BaseRaycaster>(Behaviour::messageTable())
            .Add(messages::OnTransformParentChanged.text(), &BaseRaycaster::OnTransformParentChanged)
            .Add(kCanvasHierarchyChanged, &BaseRaycaster::OnCanvasHierarchyChanged)
            .Build();
    return &table;
}

BaseRaycaster* BaseRaycaster::rootRaycaster() const {
    // The walk goes on to the top without stopping at a match, so the highest ancestor with a
    // raycaster wins, or this one if there is none.
    BaseRaycaster* root = const_cast<BaseRaycaster*>(this);
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (auto* r = t->sceneObject()->GetComponent<BaseRaycaster>()) root = r;
    return root;
}

std::vector<BaseRaycaster*> BaseRaycaster::GetRaycasters() {
    std::vector<BaseRaycaster*> out;
    for (const auto& h : Raycasters())
        if (h) out.push_back(h.get());
    return out;
}

// True when lhs lies in front. The first differing key decides, and larger values win except for
// distance and index: at equal layer and order, depth 5 beats depth 3 even if it is farther away.
bool RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs) {
    BaseRaycaster* lm = lhs.module.get();
    BaseRaycaster* rm = rhs.module.get();
    // The module keys apply only between two different raycasters that are both alive; otherwise
    // the hits' own keys decide.
    if (lm != rm && lm && rm) {
        Camera* lc = lm->eventCamera();
        Camera* rc = rm->eventCamera();
        if (lc && rc && lc->depth() != rc->depth()) return lc->depth() > rc->depth();
        if (lm->sortOrderPriority() != rm->sortOrderPriority()) return lm->sortOrderPriority() > rm->sortOrderPriority();
        if (lm->renderOrderPriority() != rm->renderOrderPriority())
            return lm->renderOrderPriority() > rm->renderOrderPriority();
    }
    if (lhs.sortingLayer != rhs.sortingLayer) {
        // Layers are ranked by their value, not their ID. Different IDs with equal values fall
        // through to sortingOrder.
        int32_t l = SortingLayer::GetLayerValueFromID(lhs.sortingLayer);
        int32_t r = SortingLayer::GetLayerValueFromID(rhs.sortingLayer);
        if (l != r) return l > r;
    }
    if (lhs.sortingOrder != rhs.sortingOrder) return lhs.sortingOrder > rhs.sortingOrder;
    if (lhs.depth != rhs.depth) return lhs.depth > rhs.depth;
    if (lhs.distance != rhs.distance) return lhs.distance < rhs.distance;
    return lhs.index < rhs.index;
}

bool RaycastResult::isValid() const { return module.get() != nullptr && gameObject.get() != nullptr; }

// ---- event systems ----

EventSystem* EventSystem::current() {
    for (const auto& h : Systems())
        if (h && h->isActiveAndEnabled()) return h.get();
    return nullptr;
}

const std::vector<Handle<EventSystem>>& EventSystem::systems() {
    // The result refers to the shared list itself, so enabling or disabling a system while walking
    // it invalidates the walk.
    Prune(Systems());
    return Systems();
}

void EventSystem::OnEnable() {
    auto& list = Systems();
    Prune(list);
    if (std::find(list.begin(), list.end(), Handle<EventSystem>(this)) == list.end()) list.emplace_back(this);
}

void EventSystem::OnDisable() {
    if (BaseInputModule* m = module_.get()) {
        // An exception is reported here so that the system still leaves the list below.
        try {
            m->DeactivateModule();
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    module_.reset();
    auto& list = Systems();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const Handle<EventSystem>& h) { return !h || h.get() == this; }),
               list.end());
}

void EventSystem::SetSelectedGameObject(SceneObject* selected, BaseEventData& pointer) {
    // A select or deselect handler that selects again lands here: its request is reported and
    // dropped, and the outer change carries on.
    if (selecting_) {
        ReportError("Attempting to select {0} while already selecting an object.",
                    engine::IsAlive(selected) ? selected->name() : std::string("null"));
        return;
    }
    selecting_ = true;
    if (selected_.get() != selected) {
        SceneObject* old = selected_.get();
        // Sent while selected_ still names the old object. The handler may destroy the new one,
        // hence the IsAlive test before select is sent.
        if (old) ExecuteEvents::Execute(old, pointer, ExecuteEvents::deselectHandler());
        selected_ = Handle<SceneObject>(selected);
        if (engine::IsAlive(selected)) ExecuteEvents::Execute(selected, pointer, ExecuteEvents::selectHandler());
    }
    selecting_ = false;
}

void EventSystem::SetSelectedGameObject(SceneObject* selected) {
    auto data = rt::MakeRef<BaseEventData>();
    SetSelectedGameObject(selected, *data);
}

void EventSystem::RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    results.clear();
    // Each raycaster is looked up again before its turn: one may destroy another.
    ScratchVector<Handle<BaseRaycaster>> copy;
    std::vector<Handle<BaseRaycaster>>& list = *copy;
    // Walks a copy, because a raycaster enabled or disabled during a raycast changes the shared
    // list.
    list = Raycasters();
    for (const auto& h : list) {
        BaseRaycaster* r = h.get();
        if (!r || !r->isActiveAndEnabled()) continue;
        // One failing raycaster is reported and the rest still add their hits.
        try {
            r->Raycast(eventData, results);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    std::sort(results.begin(), results.end(), RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId) {
    BaseInputModule* m = module_.get();
    return m && m->IsPointerOverGameObject(pointerId);
}

// Keeps the order of the components, which is the priority Tick uses when choosing a module.
void EventSystem::UpdateModules() {
    modules_.clear();
    std::vector<BaseInputModule*> found;
    sceneObject()->GetComponents(found);
    for (BaseInputModule* m : found)
        if (m->isActiveAndEnabled()) modules_.emplace_back(m);
}

void EventSystem::ChangeEventModule(BaseInputModule* module) {
    if (module_.get() == module) return;
    // The old module is shut down before the new one starts, and module_ changes only after both
    // calls.
    if (BaseInputModule* old = module_.get()) old->DeactivateModule();
    if (module) module->ActivateModule();
    module_ = Handle<BaseInputModule>(module);
}

void EventSystem::Update() { Tick(); }

void EventSystem::Tick() {
    // With several systems active, this keeps all but the first from handling the same input.
    if (current() != this) return;
    try {
        ScratchVector<Handle<BaseInputModule>> copy;
        std::vector<Handle<BaseInputModule>>& modules = *copy;
        // Copied because a module's update may lead to UpdateModules, which clears modules_.
        modules = modules_;
        for (const auto& h : modules)
            if (BaseInputModule* m = h.get()) m->UpdateModule();
        bool changed = false;
        // The first supported module that asks to be active wins, and the break applies even if it
        // already is, so later modules cannot displace it.
        for (const auto& h : modules) {
            BaseInputModule* m = h.get();
            if (m && m->IsModuleSupported() && m->ShouldActivateModule()) {
                if (module_.get() != m) {
                    ChangeEventModule(m);
                    changed = true;
                }
                break;
            }
        }
        // With no module active, the first supported one is taken without asking
        // ShouldActivateModule.
        if (!module_) {
            for (const auto& h : modules) {
                BaseInputModule* m = h.get();
                if (m && m->IsModuleSupported()) {
                    ChangeEventModule(m);
                    changed = true;
                    break;
                }
            }
        }
        // A newly chosen module does not process input in the tick that activates it; it starts
        // with the next one.
        if (!changed)
            if (BaseInputModule* m = module_.get()) m->Process();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterEngineEventSystem) {
    using namespace engine;
    ComponentClass<EventSystem>(m, "OrrinEngine.EventSystems.EventSystem").Base<Behaviour>();
    rt::Class<PointerEventData>(m, "OrrinEngine.EventSystems.PointerEventData").Base<BaseEventData>();
    rt::Class<AxisEventData>(m, "OrrinEngine.EventSystems.AxisEventData").Base<BaseEventData>();
}
