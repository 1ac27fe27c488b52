/*
 * Turns document text or a live object tree into a read-only stored tree wrapped in an engine
 * object, and makes copies from either source. Loading and capturing both end in Adopt, which
 * hands the new template to the World. Copying uses a template's tree as it is, while a live
 * original is first captured into a temporary one; TreeBuilder::Restore then builds the objects
 * inactive and switches them on. A tree given to Adopt has at least one object, with its root at
 * index 0.
 */
#include "engine/content/Template.h"

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/StoredTree.h"
#include "engine/objects/World.h"

namespace engine {

namespace {
const std::string kCloneSuffix = "(Clone)";
}

Template::Template(std::string name, std::shared_ptr<const detail::StoredTree> tree)
    : Object(std::move(name)), tree_(std::move(tree)) {}

// Ownership goes to the World and callers get a plain pointer; the runtime type is set before the
// hand-over.
Template* Template::Adopt(std::string name, std::shared_ptr<const detail::StoredTree> tree) {
    std::unique_ptr<Template> t(new Template(std::move(name), std::move(tree)));
    t->SetRuntimeTypeGetter(&rt::TypeOf<Template>);
    return static_cast<Template*>(detail::World::Get().AdoptObject(std::move(t)));
}

Template* Template::Load(std::string_view text, std::string_view file) {
    auto tree = std::make_shared<detail::StoredTree>();
    if (!detail::ReadDocument(text, file, *tree)) return nullptr;
    // A template is one object tree: further roots are left out.
    size_t end = 1;
    while (end < tree->objects.size() && tree->objects[end].parent >= 0) ++end;
    // Relies on a root's descendants directly following it. With parents -1, 0, 1, -1, 3 the scan
    // stops at index 3, and two objects go: the second root and its child.
    if (end < tree->objects.size()) {
        ReportError("{0}: a template has one root object; {1} further objects after '{2}' were skipped", file,
                    tree->objects.size() - end, tree->objects[0].name);
        tree->objects.resize(end);
    }
    // Copied out before the call, because moving `tree` in the same argument list could empty it
    // before the name is read.
    std::string name = tree->objects[0].name;
    return Adopt(std::move(name), std::move(tree));
}

Template* Template::Load(std::span<const uint8_t> bytes, std::string_view file) {
    return Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
}

Template* Template::From(const SceneObject* root, std::string name) {
    if (!engine::IsAlive(root)) return nullptr;
    auto tree = std::make_shared<detail::StoredTree>(detail::TreeBuilder::Capture(root));
    if (tree->objects.empty()) return nullptr;
    // Without its captured world placement the root is placed by its local values, as one read
    // from a document is.
    tree->objects[0].hasWorld = false;
    if (name.empty()) name = tree->objects[0].name;
    return Adopt(std::move(name), std::move(tree));
}

size_t Template::objectCount() const noexcept { return tree_->objects.size(); }

std::string Template::ToJson() const { return detail::WriteDocument(*tree_); }

// ---- Instantiate ----------------------------------------------------------------------

namespace {

SceneObject* MakeFrom(const detail::StoredTree& tree, Transform* parent, detail::Placement placement,
                      std::unordered_map<int32_t, Object*>* made) {
    auto roots = detail::TreeBuilder::Restore(tree, parent, placement, &kCloneSuffix, made);
    // Restore returns just the roots still alive, so a copy destroyed while waking up gives null.
    return roots.empty() ? nullptr : roots.front();
}

Object* Copy(const Object* original, Transform* parent, detail::Placement placement) {
    if (!IsAlive(original)) {
        ReportError("Instantiate: the original is null or destroyed");
        return nullptr;
    }
    // A destroyed parent is treated as none: the copy becomes a root instead of failing.
    if (parent && !IsAlive(parent)) parent = nullptr;
    if (auto* t = dynamic_cast<const Template*>(original)) return MakeFrom(t->tree(), parent, placement, nullptr);
    const SceneObject* go = dynamic_cast<const SceneObject*>(original);
    const auto* component = dynamic_cast<const Component*>(original);
    if (component) go = component->sceneObject();
    if (!go) {
        ReportError("Instantiate: '{0}' is neither a scene object, a component nor a template", original->name());
        return nullptr;
    }
    detail::StoredTree tree = detail::TreeBuilder::Capture(go);
    if (tree.objects.empty()) return nullptr;
    std::unordered_map<int32_t, Object*> made;
    SceneObject* copy = MakeFrom(tree, parent, placement, &made);
    if (!component) return copy;
    // Captured trees use instance ids as local ids, so the original component's id finds its
    // counterpart. The result is null if that component could not be made or did not survive
    // activation, though the rest of the copy remains.
    auto it = made.find(component->GetInstanceID());
    return it != made.end() && IsAlive(it->second) ? it->second : nullptr;
}

}  // namespace

Object* InstantiateObject(const Object* original) { return Copy(original, nullptr, detail::Placement::World); }
Object* InstantiateObject(const Object* original, Transform* parent, bool worldPositionStays) {
    return Copy(original, parent, worldPositionStays ? detail::Placement::Stays : detail::Placement::Local);
}
SceneObject* Instantiate(const Template* original) {
    // The cast holds because Copy returns a scene object or null for a template.
    return static_cast<SceneObject*>(Copy(original, nullptr, detail::Placement::World));
}
SceneObject* Instantiate(const Template* original, Transform* parent, bool worldPositionStays) {
    return static_cast<SceneObject*>(
        Copy(original, parent, worldPositionStays ? detail::Placement::Stays : detail::Placement::Local));
}

}  // namespace engine
