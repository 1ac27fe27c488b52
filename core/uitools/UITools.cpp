/*
 * Creates or copies objects under a parent, sets layers on whole subtrees and destroys objects.
 * Both ways of adding a child end in Attach, which runs only for a live parent; without one the
 * new object stays as it was created. The layer walks use an explicit stack and visit a node
 * before its children.
 */
#include "core/uitools/UITools.h"

#include "engine/content/Template.h"
#include "engine/loop/Application.h"

namespace BF {

namespace {
// Under the parent keeping the world placement, then the local values reset.
void Attach(engine::SceneObject* go, engine::SceneObject* parent) {
    engine::Transform* t = go->transform();
    // Parenting comes first, since keeping the world placement recomputes the local values that
    // are reset next.
    t->SetParent(parent->transform(), true);
    t->localPosition(engine::Vector3::zero());
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3::one());
    // Only the object itself takes the parent's layer; children that came with a copy keep theirs.
    go->layer(parent->layer());
}
}  // namespace

engine::SceneObject* UITools::AddChild(engine::SceneObject* parent) { return AddChild(parent, false); }

engine::SceneObject* UITools::AddChild(engine::SceneObject* parent, bool /*undo*/) {
    engine::SceneObject* go = engine::SceneObject::Create();
    if (engine::IsAlive(parent)) Attach(go, parent);
    return go;
}

engine::SceneObject* UITools::AddChild(engine::SceneObject* parent, const engine::Object* original) {
    engine::Object* made = engine::InstantiateObject(original);
    engine::SceneObject* go = dynamic_cast<engine::SceneObject*>(made);
    // Copying a component yields a component, so the object that carries it is taken.
    if (!go)
        if (auto* c = dynamic_cast<engine::Component*>(made)) go = c->sceneObject();
    if (!go) return nullptr;
    if (engine::IsAlive(original)) go->name(original->name());
    if (engine::IsAlive(go) && engine::IsAlive(parent)) Attach(go, parent);
    return go;
}

void UITools::SetChildLayer(engine::Transform* t, int32_t layer) {
    if (!engine::IsAlive(t)) return;
    for (engine::Transform* child : t->children()) SetLayer(child, layer);
}

void UITools::SetLayer(engine::Transform* t, int32_t layer) {
    if (!engine::IsAlive(t)) return;
    // Depth first in child order without recursion (trees can be deep).
    std::vector<engine::Transform*> stack{t};
    while (!stack.empty()) {
        engine::Transform* n = stack.back();
        stack.pop_back();
        n->sceneObject()->layer(layer);
        const auto& kids = n->children();
        // Pushed in reverse so that the first child is popped first: with children A and B, B goes
        // on before A, and A's whole subtree is done before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}

void UITools::SetLayerExcept(engine::Transform* t, int32_t layer, bool (*skip)(const engine::SceneObject*)) {
    if (!engine::IsAlive(t)) return;
    std::vector<engine::Transform*> stack{t};
    while (!stack.empty()) {
        engine::Transform* n = stack.back();
        stack.pop_back();
        // The test runs before the children are pushed, which is what leaves out the whole
        // subtree. It applies to t as well, and with no skip function the walk equals SetLayer.
        if (skip && skip(n->sceneObject())) continue;
        n->sceneObject()->layer(layer);
        const auto& kids = n->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}

void UITools::Destroy(engine::Object* obj) {
    if (!engine::IsAlive(obj)) return;
    if (engine::Application::isPlaying())
        engine::Object::Destroy(obj);
    else
        engine::Object::DestroyImmediate(obj);
}

// One list shared by all calls, so its storage is reused between hit tests. It does not own the
// masks, and a user must clear it when done to keep no pointers to masks destroyed later.
std::vector<engine::Mask*>& UITools::masks() {
    static std::vector<engine::Mask*> list;
    return list;
}

}  // namespace BF
