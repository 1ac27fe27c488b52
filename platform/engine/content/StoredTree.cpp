/*
 * Copies live object trees into a stored form and makes live objects from that form. Capture runs
 * the before-store callbacks, then records objects, components and fields, keeping references
 * inside the tree as ids and references outside it as they are. Build works in passes (objects and
 * components, fields, after-restore callbacks, parenting), linked by a map from stored id to new
 * object, so a field can refer to something later in the tree. It leaves the new roots inactive
 * until its result is passed to Activate.
 */
#include "engine/content/StoredTree.h"

#include <mutex>
#include <typeindex>
#include <unordered_set>

#include "engine/content/AssetResolver.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/LoadErrors.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/World.h"
#include "runtime/Collections.h"

namespace engine::detail {

namespace {

// The message of the exception being handled ("unknown" for one that is not
// a std::exception); call only inside a catch block.
std::string CurrentExceptionText() {
    // A bare throw rethrows the exception being handled, which lets the handlers below sort it by
    // type. With none being handled it would end the program through std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown";
    }
}


struct NativeMakers {
    std::mutex mutex;
    std::unordered_map<std::type_index, std::unique_ptr<Component> (*)()> byType;
};
NativeMakers& Makers() {
    static NativeMakers m;
    return m;
}

// typeid on a reference gives the dynamic type, so a maker added for a base class is not used for
// a class derived from it.
std::unique_ptr<Component> (*NativeMaker(const Component& c))() {
    auto& m = Makers();
    std::lock_guard lock(m.mutex);
    auto it = m.byType.find(std::type_index(typeid(c)));
    return it == m.byType.end() ? nullptr : it->second;
}

}  // namespace

void AddNativeMaker(const std::type_info& type, std::unique_ptr<Component> (*make)()) {
    auto& m = Makers();
    std::lock_guard lock(m.mutex);
    // emplace keeps the first maker added for a type; a later one for the same type is ignored.
    m.byType.emplace(std::type_index(type), make);
}

const rt::Type* ListElementType(const rt::Type* t) noexcept {
    const rt::Type* def = t ? t->GenericTypeDefinition() : nullptr;
    if (def && def->FullName() == "System.Collections.Generic.List`1" && t->GenericArguments().size() == 1)
        return t->GenericArguments()[0];
    return nullptr;
}

// Tells whether a value has to be taken apart to be copied, or can be stored whole. A struct of
// three floats gives false and is kept as Plain; give it one list field and the answer is true, so
// it is stored field by field as a Composite.
bool NeedsRestore(const rt::Type* t) {
    if (!t) return false;
    switch (t->Kind()) {
        case rt::TypeKind::Primitive:
        case rt::TypeKind::String:
        case rt::TypeKind::Enum: return false;
        case rt::TypeKind::Struct:
            // A field of the struct's own type is passed over, since asking about it again would
            // recurse without end.
            for (const rt::FieldInfo* f : StoredFields(t))
                if (f->FieldType() != t && NeedsRestore(f->FieldType())) return true;
            return false;
        default: return true;
    }
}

// ---- reading a live tree ----------------------------------------------------------

namespace {

// Turns live values into stored ones; Builder::Resolve is the way back. The id set is held by
// reference and must outlive this object. It has to be complete before the first call, because
// membership alone decides whether a reference is Local or Outside.
class Capturer {
public:
    explicit Capturer(const std::unordered_set<int32_t>& ids) : ids_(ids) {}

    StoredValue Value(const rt::Object& v, const rt::Type* declared, int depth) {
        StoredValue out;
        // The depth bound also ends reference cycles: an object of a plain class whose field
        // points back to itself is stored as 33 nested copies (depths 0 to 32), and the innermost
        // one's field stays empty.
        if (v.IsNull() || depth > 32) return out;
        if (IsEngineObjectType(declared) || v.kind() == rt::ObjectKind::External) {
            Object* o = UnboxObject(v);
            if (!o) return out;
            // A reference to something in the copied tree is kept as an id, so the copy will point
            // at its own counterpart. A reference to something elsewhere keeps the value, so the
            // original and the copy share that object.
            if (ids_.count(o->GetInstanceID())) {
                out.kind = StoredValue::Kind::Local;
                out.local = o->GetInstanceID();
            } else {
                out.kind = StoredValue::Kind::Outside;
                out.value = v;
            }
            return out;
        }
        // The value's own type is used and not the declared one, so a derived object held in a
        // base-typed field is stored with its derived class and fields.
        const rt::Type* t = v.GetType();
        if (t->IsArray() || ListElementType(t)) {
            rt::IList* list = rt::AsIList(v);
            if (!list) return out;
            out.kind = StoredValue::Kind::Sequence;
            out.type = t;
            const rt::Type* element = t->IsArray() ? t->ElementType() : ListElementType(t);
            for (size_t i = 0; i < list->Count(); ++i) out.items.push_back(Value(list->Get(i), element, depth + 1));
            return out;
        }
        if (!NeedsRestore(t)) {
            out.kind = StoredValue::Kind::Plain;
            out.type = t;
            out.value = v;
            return out;
        }
        out.kind = StoredValue::Kind::Composite;
        out.type = t;
        Fields(v, t, out.fields, depth + 1);
        return out;
    }

    // Each field is guarded by itself: one that throws while being read is reported and left out
    // of the list, so the copy keeps its default for it. The value is computed before the entry is
    // added, so no half-filled entry remains.
    void Fields(const rt::Object& self, const rt::Type* t, StoredFieldList& out, int depth) {
        const auto& fields = StoredFields(t);
        out.reserve(out.size() + fields.size());
        for (const rt::FieldInfo* f : fields) {
            try {
                out.emplace_back(f, Value(f->GetValue(self), f->FieldType(), depth));
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    }

private:
    const std::unordered_set<int32_t>& ids_;
};

// Depth first, with a parent ahead of its children. Capture looks up the parent's index while
// recording a child, and Build takes a parent index only when it is lower than the child's, so
// both depend on this order.
void Walk(const SceneObject* go, std::vector<const SceneObject*>& out) {
    out.push_back(go);
    for (Transform* c : go->transform()->children()) Walk(c->sceneObject(), out);
}

}  // namespace

StoredTree TreeBuilder::Capture(const SceneObject* root) {
    StoredTree tree;
    tree.source = "Instantiate";
    if (!IsAlive(root)) return tree;
    std::vector<const SceneObject*> order;
    Walk(root, order);
    // Before-store callbacks first; they may change what is stored, even add
    // or destroy components, so they walk a list of ids taken beforehand.
    std::vector<int32_t> callees;
    for (const SceneObject* go : order)
        for (Component* c : go->components())
            if (dynamic_cast<IStoredFieldCallbacks*>(c)) callees.push_back(c->GetInstanceID());
    for (int32_t id : callees)
        if (auto* cb = dynamic_cast<IStoredFieldCallbacks*>(World::Get().Find(id))) {
            try {
                cb->OnBeforeStore();
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    // A callback may have destroyed the root itself; the tree returned then has no objects, and
    // building it makes nothing.
    if (!IsAlive(root)) return tree;
    // The first walk may be out of date, as callbacks can add, remove or move objects, so the
    // hierarchy is read afresh before anything is recorded.
    order.clear();
    Walk(root, order);
    std::unordered_set<int32_t> ids;
    std::unordered_map<const SceneObject*, int32_t> index;
    // All ids are gathered before any field is read, so a reference from the first object to the
    // last is already recognised as lying inside the tree.
    for (const SceneObject* go : order) {
        ids.insert(go->GetInstanceID());
        for (Component* c : go->components()) ids.insert(c->GetInstanceID());
    }
    Capturer cap(ids);
    tree.objects.reserve(order.size());
    for (const SceneObject* go : order) {
        index[go] = static_cast<int32_t>(tree.objects.size());
        StoredObject& rec = tree.objects.emplace_back();
        const Transform* t = go->transform();
        rec.id = go->GetInstanceID();
        rec.name = go->name();
        rec.active = go->activeSelf();
        rec.layer = go->layer();
        rec.tag = go->tag();
        rec.transformId = t->GetInstanceID();
        rec.position = t->localPosition();
        rec.rotation = t->localRotation();
        rec.scale = t->localScale();
        // Only the root needs its world pose, for a copy placed without regard to the source's
        // parent. The other objects keep their place through local poses under a copied parent.
        if (go == root) {
            rec.hasWorld = true;
            rec.worldPosition = t->position();
            rec.worldRotation = t->rotation();
        } else {
            rec.parent = index.at(t->parent()->sceneObject());
        }
        // The pose and scale recorded above are all that is stored for a plain transform; a
        // RectTransform has further stored fields, which are read like those of a component.
        if (dynamic_cast<const RectTransform*>(t)) {
            rec.rect = true;
            rt::Object self = Box(t);
            cap.Fields(self, self.GetType(), rec.transformFields, 0);
        }
        for (Component* c : go->components()) {
            if (c == t) continue;
            StoredComponent sc;
            sc.id = c->GetInstanceID();
            sc.type = c->RuntimeType();
            sc.make = sc.type ? FindComponentFactory(sc.type) : nullptr;
            if (!sc.make) {
                // Made from C++ only: fields are copied when the class itself is
                // registered; otherwise (it boxes as an abstract engine class)
                // the copy gets its class's defaults.
                sc.make = NativeMaker(*c);
                if (sc.type && sc.type->IsAbstract()) sc.type = nullptr;
            }
            if (!sc.make) {
                ReportError("Instantiate: a component of '{0}' cannot be made by type; the copy goes without it",
                            go->name());
                continue;
            }
            if (auto* b = dynamic_cast<Behaviour*>(c)) sc.enabled = b->enabled();
            if (sc.type) {
                rt::Object self = Box(c);
                cap.Fields(self, sc.type, sc.fields, 0);
            }
            rec.components.push_back(std::move(sc));
        }
    }
    return tree;
}

// ---- making a tree --------------------------------------------------------------------

std::string StoredTree::PathOf(size_t index) const {
    // Collects names from the object up to its root, then joins them in reverse. With UI (0,
    // parent -1), Panel (1, parent 0) and Icon (2, parent 1), index 2 gives "UI/Panel/Icon". The
    // climb stops at a parent index that is not lower than the child's, the same test by which
    // Build picks roots, so bad indices cannot make it loop. An index past the end gives an empty
    // path.
    std::vector<const std::string*> names;
    for (size_t i = index, guard = 0; i < objects.size() && guard <= objects.size(); ++guard) {
        names.push_back(&objects[i].name);
        int32_t p = objects[i].parent;
        if (p < 0 || static_cast<size_t>(p) >= i) break;
        i = static_cast<size_t>(p);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += **it;
    }
    return path;
}

namespace {

using Made = std::unordered_map<int32_t, Object*>;

// One build: where the copies go and what to say when a part goes missing.
class Builder {
public:
    // Both the tree and the map are held by reference and must outlive the builder. Build goes on
    // filling the map after this, and Resolve sees those entries.
    Builder(const StoredTree& tree, Made& made) : tree_(tree), made_(made), errors_(tree.source) {}

    LoadErrors& errors() { return errors_; }

    // A component that could not be made: references to it name it.
    void Skip(int32_t id, std::string what) {
        // Id 0 means that the component has no id, so no reference can name it and nothing needs
        // remembering.
        if (id) skipped_.emplace(id, std::move(what));
    }

    // Names the owner of the fields being set, made only for an error line.
    struct Owner {
        const StoredTree& tree;
        size_t index;
        const rt::Type* type;  // null for the transform
        std::string Where() const {
            return (type ? "component " + type->FullName() : std::string("transform")) + " of '" +
                   tree.PathOf(index) + "'";
        }
    };

    // Makes the live value for a stored one. Local references are looked up among the objects made
    // so far, which is why Build makes the whole tree before it sets any field.
    rt::Object Resolve(const StoredValue& v, const Owner& owner, const rt::FieldInfo* field, int depth) {
        switch (v.kind) {
            case StoredValue::Kind::Null: return {};
            case StoredValue::Kind::Plain:
            case StoredValue::Kind::Outside: return v.value;
            case StoredValue::Kind::Asset: {
                if (!v.value.IsNull()) return v.value;
                // Unloaded since the document was read: asked for again.
                Object* o = ResolveAsset(v.asset, field ? field->FieldType() : nullptr);
                return o ? Box(o) : rt::Object();
            }
            case StoredValue::Kind::Local: {
                // Three outcomes: an id that was made gives the new object, one that was skipped
                // gives an error line and an empty value, and an id known to neither map gives an
                // empty value with no line.
                auto it = made_.find(v.local);
                if (it != made_.end()) return Box(it->second);
                auto s = skipped_.find(v.local);
                if (s != skipped_.end())
                    errors_.Error(s->second, "{0}: {1}: field '{2}' refers to {3}, which was skipped; it is left empty",
                                  owner.Where(), field ? field->Name() : std::string("?"), s->second);
                return {};
            }
            case StoredValue::Kind::Sequence: {
                if (depth > 32) return {};
                if (v.type->IsArray()) {
                    auto array = rt::Array::New(v.type->ElementType(), v.items.size());
                    for (size_t i = 0; i < v.items.size(); ++i)
                        array->Set(i, Resolve(v.items[i], owner, field, depth + 1));
                    return rt::Object(array);
                }
                auto list = rt::List::New(ListElementType(v.type), v.items.size());
                for (const StoredValue& item : v.items) list->Add(Resolve(item, owner, field, depth + 1));
                return rt::Object(list);
            }
            case StoredValue::Kind::Composite: {
                if (depth > 32) return {};
                rt::Object o = v.type->CreateInstance();
                if (o.IsNull()) return o;
                // An exception in a nested field is not caught here but goes up to SetFields, so
                // the whole outer field keeps its default. The outer field is also the one passed
                // down, so if "curve" inside "stats" fails, the error line names "stats".
                for (const auto& [f, fv] : v.fields) f->SetValue(o, Resolve(fv, owner, field, depth + 1));
                // Stored listeners of an event are bound by name to the objects made above.
                if (const EventTypeInfo* event = FindEventType(v.type)) event->bind(o.RawAddress());
                return o;
            }
        }
        return {};
    }

    // Sets fields one by one so that a failure costs only that field. Resolve finishes before
    // SetValue is called, so a value that cannot be made leaves the target's field untouched. A
    // null type stands for the transform in error lines.
    void SetFields(Object* target, const StoredFieldList& fields, size_t index, const rt::Type* type) {
        if (fields.empty()) return;
        rt::Object self = Box(target);
        Owner owner{tree_, index, type};
        for (const auto& [f, v] : fields) {
            try {
                f->SetValue(self, Resolve(v, owner, f, 0));
            } catch (const std::exception& e) {
                std::string where = owner.Where();
                errors_.Error(where, "{0}: {1}: field '{2}' could not be set ({3}); it keeps its default", where,
                              f->Name(), std::string(e.what()));
            } catch (...) {
                std::string where = owner.Where();
                errors_.Error(where, "{0}: {1}: field '{2}' could not be set; it keeps its default", where, f->Name());
            }
        }
    }

    // A callback that throws costs an error line only: the component stays in the tree with its
    // restored fields, and the callbacks of the others still run.
    void AfterRestore(Component* c, size_t index) {
        auto* cb = dynamic_cast<IStoredFieldCallbacks*>(c);
        if (!cb) return;
        try {
            cb->OnAfterRestore();
        } catch (...) {
            std::string type = c->RuntimeType() ? c->RuntimeType()->FullName() : std::string("?");
            const std::string what = CurrentExceptionText();
            errors_.Error(type, "{0}: '{1}': the after-restore callback of {2} failed ({3})", tree_.PathOf(index), type,
                          what);
        }
    }

private:
    const StoredTree& tree_;
    Made& made_;
    LoadErrors errors_;
    std::unordered_map<int32_t, std::string> skipped_;
};

std::string TypeText(const StoredComponent& sc) {
    return sc.type ? sc.type->FullName() : std::string("a component made from code");
}

}  // namespace

// Returns root ids in tree order, with a parallel list telling which to switch on. A caller that
// passes madeOut gets the map from stored ids to new objects, added to what it already holds. A
// scene of 0 leaves the roots' scene handle as NewSceneObject set it.
BuiltTree TreeBuilder::Build(const StoredTree& tree, Transform* parent, Placement placement,
                             const std::string* rootSuffix, Made* madeOut, int32_t scene) {
    World& world = World::Get();
    Made local;
    Made& made = madeOut ? *madeOut : local;
    // Room for about three entries per object: the object, its transform and one component. It is
    // only an estimate; the map grows when there are more.
    made.reserve(made.size() + tree.objects.size() * 3);
    Builder builder(tree, made);
    std::vector<SceneObject*> objects;
    objects.reserve(tree.objects.size());
    std::vector<std::vector<Component*>> comps(tree.objects.size());
    BuiltTree built;
    std::vector<SceneObject*> roots;

    try {
        for (size_t i = 0; i < tree.objects.size(); ++i) {
            const StoredObject& rec = tree.objects[i];
            // The list of made objects holds exactly i entries here, so only a lower index can be
            // used as a parent. Object 3 with parent 5 therefore becomes a root.
            bool isRoot = rec.parent < 0 || static_cast<size_t>(rec.parent) >= i;
            // Children are made under their parent at once: the roots are never walked.
            SceneObject* go = world.NewSceneObject(isRoot && rootSuffix ? rec.name + *rootSuffix : rec.name, rec.rect,
                                                   isRoot ? nullptr : objects[static_cast<size_t>(rec.parent)]->transform_);
            objects.push_back(go);
            // Everything is built inactive; the roots are switched on at the end.
            go->activeSelf_ = isRoot ? false : rec.active;
            // A root's stored state is put aside here and in built.activate for Activate to apply.
            // Children keep their own stored activeSelf_, since an inactive root already keeps
            // them inactive in the hierarchy.
            go->awaitingLoad_ = isRoot && rec.active;
            go->activeInHierarchy_ = false;
            // Layers run from 0 to 31; a stored 32 or -1 falls back to layer 0.
            go->layer_ = rec.layer >= 0 && rec.layer <= 31 ? rec.layer : 0;
            go->tag_ = rec.tag;
            Transform* t = go->transform_;
            if (isRoot) {
                roots.push_back(go);
                built.roots.push_back(go->GetInstanceID());
                built.activate.push_back(rec.active);
                if (scene) go->sceneHandle_ = scene;
                // The root has no parent yet, so its local pose is its world pose for now. For a
                // source at local x 1 under a parent at x 5, both unrotated and unscaled, Local
                // placement writes 1 and the other placements write the recorded world value 6.
                bool useWorld = placement != Placement::Local && rec.hasWorld;
                t->localPosition_ = useWorld ? rec.worldPosition : rec.position;
                t->localRotation_ = useWorld ? rec.worldRotation : rec.rotation;
            } else {
                t->localPosition_ = rec.position;
                t->localRotation_ = rec.rotation;
            }
            t->localScale_ = rec.scale;
            if (rec.id) made[rec.id] = go;
            if (rec.transformId) made[rec.transformId] = t;
            for (const StoredComponent& sc : rec.components) {
                std::unique_ptr<Component> c;
                // A maker that throws loses only its own component; the object and its other
                // components are still built. A maker that returns null takes the same skip path
                // below, without an error line here.
                try {
                    c = sc.make();
                } catch (const std::exception& e) {
                    std::string type = TypeText(sc);
                    builder.errors().Error(type, "{0}: '{1}': the component {2} could not be made ({3}); it was skipped",
                                           tree.PathOf(i), type, std::string(e.what()));
                } catch (...) {
                    std::string type = TypeText(sc);
                    builder.errors().Error(type, "{0}: '{1}': the component {2} could not be made; it was skipped",
                                           tree.PathOf(i), type);
                }
                Component* p = nullptr;
                if (c) {
                    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->enabled_ = sc.enabled;
                    p = world.AddComponent(go, std::move(c));
                } else {
                    builder.Skip(sc.id, "the component " + TypeText(sc) + " of '" + tree.PathOf(i) + "'");
                }
                // A null is added for a component that was not made, so that comps[i][k] stays in
                // step with rec.components[k] when the fields are set.
                comps[i].push_back(p);
                if (p && sc.id) made[sc.id] = p;
            }
        }

        // Starts only when every object and component exists, so a component of object 0 can be
        // given a reference to one of object 5.
        for (size_t i = 0; i < tree.objects.size(); ++i) {
            const StoredObject& rec = tree.objects[i];
            if (!world.IsAlive(objects[i]->GetInstanceID())) continue;
            builder.SetFields(objects[i]->transform_, rec.transformFields, i, nullptr);
            for (size_t k = 0; k < rec.components.size(); ++k)
                if (Component* c = comps[i][k]; c && world.IsAlive(c->GetInstanceID()))
                    builder.SetFields(c, rec.components[k].fields, i, rec.components[k].type);
        }

        // After-restore callbacks, all before any Awake: each object's
        // transform, then its components, in hierarchy order.
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!world.IsAlive(objects[i]->GetInstanceID())) continue;
            // The engine's own transforms have no callbacks; only a class made for them may.
            Transform* t = objects[i]->transform_;
            if (typeid(*t) != typeid(Transform) && typeid(*t) != typeid(RectTransform)) builder.AfterRestore(t, i);
            for (Component* c : comps[i])
                if (c && world.IsAlive(c->GetInstanceID())) builder.AfterRestore(c, i);
        }

        // The roots join the parent last, so a build that fails in an earlier pass has not touched
        // the caller's hierarchy. Without a live parent they stay roots.
        for (size_t i = 0; i < roots.size(); ++i) {
            if (!world.IsAlive(built.roots[i])) continue;
            if (parent && IsAlive(parent)) roots[i]->transform_->SetParent(parent, placement == Placement::Stays);
        }
    } catch (...) {
        // Nothing is awake yet: what was made goes without calls.
        const std::string what = CurrentExceptionText();
        builder.errors().Error("", "{0}: the objects could not be made ({1}); nothing was loaded", what);
        // Destroying the roots is enough, because every other object was made under one of them.
        // They are found by id, so one that is already gone is passed over.
        for (int32_t id : built.roots)
            if (Object* o = world.Find(id)) world.DestroyImmediate(o);
        return {};
    }
    return built;
}

// Roots are found by id each time because Awake or OnEnable of one root may destroy another. With
// three roots, if the first destroys the third and the second was stored inactive, the result
// holds the first and the second: it lists what is alive, not what is switched on.
std::vector<SceneObject*> TreeBuilder::Activate(const BuiltTree& built) {
    World& world = World::Get();
    // Activation: Awake and OnEnable, parents before children, root by root.
    // A root that an earlier root's Awake or OnEnable switched on or off
    // keeps that.
    for (size_t i = 0; i < built.roots.size(); ++i)
        if (built.activate[i])
            if (auto* go = dynamic_cast<SceneObject*>(world.Find(built.roots[i])); go && go->awaitingLoad_)
                go->SetActive(true);
    std::vector<SceneObject*> alive;
    for (int32_t id : built.roots)
        if (auto* go = dynamic_cast<SceneObject*>(world.Find(id))) alive.push_back(go);
    return alive;
}

// Uses the builder with a tree that has no objects, only to carry the file name for error lines.
// The map is empty as well, so Local references resolve to empty values, while plain values,
// assets, sequences and composites are set as in a build. Index 0 is past the end of the tree, so
// the object path in an error line is empty.
void SetStoredFields(Object* target, const rt::Type* type, const StoredFieldList& fields, std::string_view file) {
    StoredTree tree;
    tree.source = std::string(file);
    Made made;
    Builder builder(tree, made);
    builder.SetFields(target, fields, 0, type);
}

}  // namespace engine::detail
