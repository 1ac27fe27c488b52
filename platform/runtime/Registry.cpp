/*
 * Builds and owns the process-wide table of runtime types and answers lookups by full name. The
 * first call to Registry::Instance builds the core module through CoreBuilder; the framework
 * module is built later, on first use, from gathered registration functions. Each named module
 * goes through a ModuleBuilder: types are created and C++ slots claimed, Seal resolves and checks
 * them, and Publish appends the module to a list that is searched from newest to oldest. Arrays,
 * lists and dictionaries over other types skip that path: Registry makes them on demand and caches
 * them per argument type. Module lists, closed types and the framework build have separate locks,
 * so the order in which they are taken matters.
 */
#include "runtime/Registry.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/DateTime.h"
#include "runtime/Delegate.h"
#include "runtime/Routine.h"

namespace rt {

namespace detail {
[[noreturn]] void ThrowArgCount(size_t expected, size_t given);
}

namespace {

// The enum continues where Prim ends, so one array serves both: with Prim::Count at 13, SlotObject
// is 13, SlotEnum is 16 and g_core has 17 entries.
enum CoreSlot : size_t { SlotObject = size_t(Prim::Count), SlotString, SlotValueType, SlotEnum, CoreSlotCount };
const Type* g_core[CoreSlotCount] = {};
// Set on the thread that is inside the Registry constructor. Code reached from there must not call
// Registry::Instance(), because that would re-enter the initialisation of its own static object;
// the helpers below test this flag first.
thread_local bool t_buildingCore = false;
// Turns true only after the framework module is published. It lets SlotOrFramework skip the
// registry with a single atomic load.
std::atomic<bool> g_frameworkReady{false};

// The kind is part of the key in closed_, so an array and a list over the same element get
// separate entries.
enum ClosedKind { KindArray = 1, KindList = 2, KindDictionary = 3 };
// These pointers are filled by CoreBuilder::Build and are null before it runs. CoreBuilder::Closed
// and MakeGeneric compare against them or dereference them, so they depend on a constructed
// Registry.
const Type* g_arrayBase = nullptr;
const Type* g_ilist = nullptr;
const Type* g_idictionary = nullptr;
const Type* g_listDef = nullptr;
const Type* g_dictDef = nullptr;
const Type* g_delegateBase = nullptr;

// The library's own registrations (DURU_REGISTER_TYPES inside the library).
extern "C" {
// Weak symbols have a null address when nothing was placed in the section, which Framework() tests
// before reading the range. Hidden visibility binds them to this library's own table and not to
// that of another loaded library.
extern Registry::RegisterFn __start_duru_types[] __attribute__((visibility("hidden"), weak));
extern Registry::RegisterFn __stop_duru_types[] __attribute__((visibility("hidden"), weak));
}

// A function-local static is constructed on first use, so a static initialiser in another source
// file can add to the list before this file's own globals are initialised.
std::vector<Registry::RegisterFn>& FrameworkFns() {
    static std::vector<Registry::RegisterFn> fns;
    return fns;
}

// Has the shape of a type getter, so System.MulticastDelegate can name its base by function and
// have Seal resolve it.
const Type* DelegateBase() { return g_delegateBase; }
const Type* ObjectRoot() { return g_core[SlotObject]; }

// Splits "Ns.Outer+Inner" into namespace "Ns" and short name "Inner".
void SplitName(std::string_view full, std::string& ns, std::string& name) {
    // Everything from the first '[' is cut off before searching, so dots and plus signs inside
    // generic arguments cannot be mistaken for separators.
    size_t generic = full.find('[');
    std::string_view head = full.substr(0, generic);
    size_t plus = head.rfind('+');
    // The dot is searched only before the last '+'. For "Ns.Outer+Inner" the plus is at 8 and the
    // dot at 2, giving namespace "Ns" and a name starting at 9. A name with neither gets an empty
    // namespace and starts at 0.
    size_t dot = head.substr(0, plus == std::string_view::npos ? head.size() : plus).rfind('.');
    ns = dot == std::string_view::npos ? std::string() : std::string(head.substr(0, dot));
    size_t start = plus != std::string_view::npos ? plus + 1 : (dot == std::string_view::npos ? 0 : dot + 1);
    // Taken from the full name and not from head, so a bracketed suffix stays part of the short
    // name.
    name = std::string(full.substr(start));
}

}  // namespace

namespace detail {
// Only the address matters: it marks a primitive slot that is not built yet and differs both from
// null and from the address of any Type.
const char g_primUnbuilt = 0;
#define DURU_UNBUILT &g_primUnbuilt
std::atomic<const void*> g_primTypes[size_t(Prim::Count)] = {
    DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT,
    DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT, DURU_UNBUILT};
#undef DURU_UNBUILT
// Plain copy of the primitive types. The Registry constructor fills it before it release-stores
// g_primTypes, so a reader that acquires a built entry there also sees this array filled.
const Type* g_primTypesPublished[size_t(Prim::Count)] = {};
static_assert(size_t(Prim::Count) == 13, "one entry per Prim");

// Makes sure the core module exists before handing out the table. While the core is being built
// the table is returned as it stands, with later entries still null.
const Type* const* CoreTypes() noexcept {
    if (!t_buildingCore) Registry::Instance();
    return g_core;
}
const Type* SlotOrFramework(const std::atomic<const Type*>& slot) noexcept {
    // Until the framework module is published a slot may point at a type
    // still being built on another thread: wait for the build (the building
    // thread itself goes straight through).
    if (!g_frameworkReady.load(std::memory_order_acquire) && !t_buildingCore) {
        // The function is noexcept, so an exception escaping from the framework build would end
        // the process. It is dropped here and the slot is returned with whatever it holds,
        // possibly null.
        try {
            Registry::Instance().Framework();
        } catch (...) {
        }
    }
    return slot.load(std::memory_order_acquire);
}
}  // namespace detail

namespace {
// A plain instance of System.Object (what `new object()` makes).
class PlainObject final : public Instance {};
struct PlainObjectCtor final : Invoker {
    const Type* type;
    explicit PlainObjectCtor(const Type* t) : type(t) {}
    Object Invoke(void*, const Object*, size_t n) const override {
        if (n != 0) detail::ThrowArgCount(0, n);
        Ref<PlainObject> p = MakeRef<PlainObject>();
        p->SetRuntimeType(type);
        return Object::FromRef(type, p.get(), p.get());
    }
};
// Types live as long as the process: a boxed System.Type is always alive.
struct TypesOwner final : IExternalOwner {
    // The owner check for exposed Type pointers needs no bookkeeping: modules, retired modules and
    // closed types are all kept by the registry.
    bool IsAlive(const void*, uint32_t) const noexcept override { return true; }
};
const TypesOwner g_typesOwner;
}  // namespace

// The runtime's own types, module "mscorlib".
class CoreBuilder {
public:
    // Order matters: System.Object comes first because later types take its address as their base,
    // and each g_core entry is set as soon as its type exists so that later registrations can
    // already use it.
    static void Build(ModuleBuilder& m) {
        Type& object = m.NewType("System.Object", TypeKind::Object);
        g_core[SlotObject] = &object;
        // Fields declared `object` are stored (as the value's run-time type).
        object.serializable_ = true;
        {
            auto c = std::make_unique<ConstructorInfo>();
            c->name_ = ".ctor";
            c->declaring_ = &object;
            c->invoker_ = std::make_unique<PlainObjectCtor>(&object);
            // Set by hand before the constructor is moved into the list. The pointer stays good
            // because the move transfers ownership without moving the object, and Seal leaves a
            // default constructor that is already set alone.
            object.defaultCtor_ = c.get();
            object.ctors_.push_back(std::move(c));
        }
        Type& valueType = m.NewType("System.ValueType", TypeKind::Class);
        valueType.abstract_ = true;
        valueType.base_ = &object;
        g_core[SlotValueType] = &valueType;
        Type& enumRoot = m.NewType("System.Enum", TypeKind::Class);
        enumRoot.abstract_ = true;
        enumRoot.base_ = &valueType;
        g_core[SlotEnum] = &enumRoot;

        static const std::pair<Prim, const char*> prims[] = {
            {Prim::Bool, "System.Boolean"}, {Prim::Char, "System.Char"},     {Prim::SByte, "System.SByte"},
            {Prim::Byte, "System.Byte"},    {Prim::Int16, "System.Int16"},   {Prim::UInt16, "System.UInt16"},
            {Prim::Int32, "System.Int32"},  {Prim::UInt32, "System.UInt32"}, {Prim::Int64, "System.Int64"},
            {Prim::UInt64, "System.UInt64"}, {Prim::Single, "System.Single"}, {Prim::Double, "System.Double"},
        };
        // Twelve types go to their own Prim index. The Registry constructor later publishes
        // indexes 1 to 12 from here, so a new Prim needs a row in this table as well as a new
        // entry in g_primTypes.
        for (auto& [p, name] : prims) {
            Type& t = m.NewType(name, TypeKind::Primitive);
            t.prim_ = p;
            t.base_ = &valueType;
            t.serializable_ = true;
            g_core[size_t(p)] = &t;
        }
        Type& str = m.NewType("System.String", TypeKind::String);
        str.base_ = &object;
        str.serializable_ = true;
        g_core[SlotString] = &str;

        Class<DateTime>(m, "System.DateTime").Serializable();
        // Reads the slot that the registration just above has to have filled; moving this line
        // before it would dereference an unset slot.
        TypeSlot<DateTime>::value.load()->ops_->toString = [](const void* p) {
            return static_cast<const DateTime*>(p)->ToString();
        };

        Class<Type>(m, "System.Type")
            .External(&g_typesOwner)
            .Property("FullName", &Type::FullName)
            .Property("Name", &Type::Name)
            .Property("Namespace", &Type::Namespace)
            .Method("ToString", &Type::FullName);
        Class<BoxedRoutine>(m, "System.Collections.IEnumerator");

        Class<Attribute>(m, "System.Attribute").Abstract();
        Class<SerializableAttribute>(m, "System.SerializableAttribute").Base<Attribute>().Usage(false, false);
        Class<NonSerializedAttribute>(m, "System.NonSerializedAttribute").Base<Attribute>().Usage(false, false);

        Type& array = m.NewType("System.Array", TypeKind::Class);
        array.abstract_ = true;
        array.base_ = &object;
        g_arrayBase = &array;
        Type& ilist = m.NewType("System.Collections.IList", TypeKind::Interface);
        ilist.abstract_ = true;
        g_ilist = &ilist;
        Type& idict = m.NewType("System.Collections.IDictionary", TypeKind::Interface);
        idict.abstract_ = true;
        g_idictionary = &idict;
        Type& listDef = m.NewType("System.Collections.Generic.List`1", TypeKind::Class);
        listDef.isGenericDefinition_ = true;
        listDef.base_ = &object;
        g_listDef = &listDef;
        Type& dictDef = m.NewType("System.Collections.Generic.Dictionary`2", TypeKind::Class);
        dictDef.isGenericDefinition_ = true;
        dictDef.base_ = &object;
        g_dictDef = &dictDef;

        Type& del = m.NewType("System.Delegate", TypeKind::Class);
        del.abstract_ = true;
        del.base_ = &object;
        g_delegateBase = &del;
        // The base is given as a getter, which Seal turns into base_ when the core module is
        // sealed.
        Class<Delegate>(m, "System.MulticastDelegate").type().baseGetter_ = &DelegateBase;
    }

    // Makes a type that never passes through Seal, so names, interfaces, constructors and the
    // default constructor must all be completed here. The result belongs to closed_, not to the
    // types of its module; module_ only says that it counts as a core type.
    static std::unique_ptr<Type> Closed(int kind, const Type* a, const Type* b) {
        std::unique_ptr<Type> t(new Type());
        t->module_ = g_listDef->module_;
        t->base_ = ObjectRoot();
        t->serializable_ = true;
        switch (kind) {
            case KindArray:
                t->kind_ = TypeKind::Array;
                // For an element named "System.Int32" this gives "System.Int32[]", the same form
                // that ParseName takes apart.
                t->fullName_ = a->FullName() + "[]";
                t->name_ = a->Name() + "[]";
                t->namespace_ = a->Namespace();
                t->base_ = g_arrayBase;
                t->element_ = a;
                t->interfaces_.push_back({g_ilist, nullptr, 0});
                // An array type has no constructors here; its factory makes an array of length 0.
                // The lambda captures nothing and reads the element from the type passed in.
                t->factory_ = [](const Type* self) { return Object(Array::New(self->ElementType(), 0)); };
                break;
            case KindList:
                // The argument is written with its module inside double brackets. ParseName reads
                // this form back, dropping the module part.
                t->fullName_ = "System.Collections.Generic.List`1[[" + a->AssemblyQualifiedName() + "]]";
                t->name_ = "List`1";
                t->namespace_ = "System.Collections.Generic";
                t->genericDef_ = g_listDef;
                t->genericArgs_ = {a};
                t->interfaces_.push_back({g_ilist, nullptr, 0});
                t->factory_ = [](const Type* self) { return Object(List::New(self->GenericArguments()[0])); };
                break;
            default:
                t->fullName_ = "System.Collections.Generic.Dictionary`2[[" + a->AssemblyQualifiedName() + "],[" +
                               b->AssemblyQualifiedName() + "]]";
                t->name_ = "Dictionary`2";
                t->namespace_ = "System.Collections.Generic";
                t->genericDef_ = g_dictDef;
                t->genericArgs_ = {a, b};
                t->interfaces_.push_back({g_idictionary, nullptr, 0});
                t->factory_ = [](const Type* self) {
                    return Object(Dictionary::New(self->GenericArguments()[0], self->GenericArguments()[1]));
                };
                break;
        }
        // Flattens the interface list as Seal does for registered types. The single interface of
        // each kind has none of its own, so one level is enough.
        for (auto& i : t->interfaces_) t->allInterfaces_.push_back(i.type);
        if (kind != KindArray) {
            // List<T>() and List<T>(int capacity); the same for dictionaries.
            for (bool capacity : {false, true}) {
                auto c = std::make_unique<ConstructorInfo>();
                c->name_ = ".ctor";
                c->declaring_ = t.get();
                if (capacity) c->params_.push_back(g_core[size_t(Prim::Int32)]);
                c->invoker_ = std::make_unique<ClosedCtor>(t.get(), capacity);
                t->ctors_.push_back(std::move(c));
            }
            t->defaultCtor_ = t->ctors_.front().get();
        }
        return t;
    }

private:
    struct ClosedCtor final : Invoker {
        ClosedCtor(const Type* t, bool capacity) : self(t), withCapacity(capacity) {}
        const Type* self;
        bool withCapacity;
        Object Invoke(void*, const Object* args, size_t n) const override {
            // Each instance accepts exactly one argument count, 0 or 1, and this check is what
            // makes reading args[0] below valid.
            if (n != (withCapacity ? 1u : 0u)) detail::ThrowArgCount(withCapacity ? 1 : 0, n);
            size_t capacity = 0;
            if (withCapacity) {
                // A null argument counts as capacity 0. Negative values must be refused before the
                // cast to size_t, where -1 would become the largest possible size.
                int32_t c = args[0].IsNull() ? 0 : args[0].As<int32_t>();
                if (c < 0)
                    throw ArgumentOutOfRangeException("capacity must not be negative (was " + std::to_string(c) +
                                                      ").");
                capacity = size_t(c);
            }
            const auto& a = self->GenericArguments();
            if (self->GenericTypeDefinition() == g_listDef) return Object(List::New(a[0], capacity));
            return Object(Dictionary::New(a[0], a[1], capacity));
        }
    };
};

// ---------------------------------------------------------------------------
// Module and ModuleBuilder

Module::~Module() = default;

// The index holds views into each type's own fullName_, which stays put because types are
// allocated one by one. It is filled by Seal, so an unsealed module finds nothing.
const Type* Module::FindType(std::string_view fullName) const noexcept {
    auto it = byName_.find(fullName);
    return it == byName_.end() ? nullptr : it->second;
}

ModuleBuilder::ModuleBuilder(std::string name) : module_(new Module()) { module_->name_ = std::move(name); }
ModuleBuilder::~ModuleBuilder() {
    // After Take the claims are empty and module_ is null, so a published builder does nothing
    // here. The Registry constructor relies on that: its local builder is destroyed while
    // Instance() is still initialising, and reaching Retire would re-enter it.
    GiveBackSlots();
    if (module_ && !module_->types_.empty() && !t_buildingCore) Registry::Instance().Retire(std::move(module_));
}
ModuleBuilder::ModuleBuilder(ModuleBuilder&&) noexcept = default;

// The returned reference stays valid while more types are added, since the vector holds pointers.
// The type cannot be found by name until Seal indexes it, and a duplicate name is also reported
// only there.
Type& ModuleBuilder::NewType(std::string_view fullName, TypeKind kind) {
    std::unique_ptr<Type> t(new Type());
    t->fullName_ = std::string(fullName);
    SplitName(fullName, t->namespace_, t->name_);
    t->kind_ = kind;
    t->module_ = module_.get();
    Type& ref = *t;
    module_->types_.push_back(std::move(t));
    return ref;
}

void ModuleBuilder::Claim(std::atomic<const Type*>& slot, const Type* type) {
    // The earlier value is saved before the store; it serves both to undo the claim and to let
    // CheckReserved see whose type was replaced.
    claims_.push_back({&slot, slot.load(std::memory_order_acquire), type});
    slot.store(type, std::memory_order_release);
}

void ModuleBuilder::GiveBackSlots() noexcept {
    // Undone newest first so that repeated claims of one slot unwind. If a slot went from A to B
    // to C, the second claim restores B and the first then restores A; in forward order the first
    // would find C, do nothing, and the slot would end at B.
    for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
        const Type* expected = it->type;
        // Restores the slot only if it still holds this builder's type, so a later claim by
        // another module is kept. A failed exchange overwrites expected, hence the local copy.
        it->slot->compare_exchange_strong(expected, it->previous, std::memory_order_acq_rel);
    }
    claims_.clear();
}

void ModuleBuilder::Fail(std::string message) { errors_.push_back(std::move(message)); }

void ModuleBuilder::AddAttribute(std::vector<Object>& target, std::function<Object()> make, std::string where,
                                 const char* attributeClass) {
    attributes_.push_back({&target, std::move(make), std::move(where),
                           attributeClass ? detail::Demangle(attributeClass) : std::string("(unknown class)")});
}

// Names of the runtime's own module, and the array and closed generic names
// the runtime makes from them, are not for other modules: a module that had
// them would re-point every lookup of them in the process.
void ModuleBuilder::CheckReserved() {
    // While the core is being built there is no core module to compare with, and asking the
    // registry for it would re-enter its constructor.
    if (t_buildingCore) return;
    const Module& core = Registry::Instance().Core();
    for (auto& up : module_->types_) {
        const std::string& name = up->fullName_;
        std::string_view head(name);
        head = head.substr(0, head.find('['));
        // Refuses an exact core name, any bracketed name whose part before '[' is a core name, and
        // any name ending in "[]". So "System.Int32", "System.Collections.Generic.List`1[[X]]" and
        // "X[]" are all errors, whatever the value of trusted_.
        if (core.FindType(name) || (head.size() != name.size() && core.FindType(head)) || name.ends_with("[]"))
            errors_.push_back("type " + name + " is a name of the runtime's core module " + core.Name());
    }
    if (trusted_) return;
    // A slot that was empty, or that held a type of this same module, may be claimed; one held by
    // another module's type is an error. Modules added through Add or Framework set the flag and
    // may replace such types.
    for (const SlotClaim& c : claims_)
        if (c.previous && c.previous != c.type && c.previous->GetModule() != module_.get())
            errors_.push_back("type " + c.type->FullName() + " claims the C++ type already registered as " +
                              c.previous->FullName() + " (module " +
                              (c.previous->GetModule() ? c.previous->GetModule()->Name() : std::string("?")) + ")");
}

// Problems are collected and not returned at the first one, so a single run reports them all. The
// passes build on each other: member types first, then inherited interfaces, and attributes last,
// when the types they may need are resolved.
bool ModuleBuilder::Seal(std::string& error) {
    Module& mod = *module_;
    CheckReserved();
    // No getter means nothing to resolve and gives null without an error. A getter that throws is
    // treated like one that returns null: both are recorded as an unregistered type.
    auto resolve = [this](TypeGetter g, const Type* owner, const std::string& what) -> const Type* {
        if (!g) return nullptr;
        const Type* t = nullptr;
        try {
            t = g();
        } catch (...) {
        }
        if (!t) errors_.push_back(owner->FullName() + ": " + what + " has an unregistered type");
        return t;
    };

    for (auto& up : mod.types_) {
        Type& t = *up;
        // On a duplicate name the index keeps the first type and the error makes Seal fail.
        if (!mod.byName_.emplace(t.fullName_, &t).second) errors_.push_back("type registered twice: " + t.fullName_);
        mod.order_.push_back(&t);
        if (t.baseGetter_) t.base_ = resolve(t.baseGetter_, &t, "base");
        if (t.declaringGetter_) t.declaringType_ = resolve(t.declaringGetter_, &t, "declaring type");
        for (auto& i : t.interfaces_)
            if (i.getter) i.type = resolve(i.getter, &t, "interface");
        for (auto& f : t.fields_)
            if (f->typeGetter_) f->type_ = resolve(f->typeGetter_, &t, "field " + f->Name());
        for (auto& p : t.properties_)
            if (p->typeGetter_) p->type_ = resolve(p->typeGetter_, &t, "property " + p->Name());
        for (auto& m : t.methods_) {
            if (m->returnGetter_) m->returnType_ = resolve(m->returnGetter_, &t, "return of " + m->Name());
            // Parameters are rebuilt from their getters in order. One that fails to resolve still
            // takes its place as null, so positions match the declaration while the error is
            // recorded.
            m->params_.clear();
            for (TypeGetter g : m->paramGetters_) m->params_.push_back(resolve(g, &t, "parameter of " + m->Name()));
        }
        for (auto& c : t.ctors_) {
            c->params_.clear();
            for (TypeGetter g : c->paramGetters_) c->params_.push_back(resolve(g, &t, "constructor parameter"));
            // The first parameterless constructor wins, unless a default was set earlier. Abstract
            // types get none.
            if (c->params_.empty() && !t.defaultCtor_ && !t.IsAbstract()) t.defaultCtor_ = c.get();
        }
        for (auto& f : t.fields_) t.fieldIndex_.emplace(f->Name(), f.get());
        for (auto& p : t.properties_) t.propertyIndex_.emplace(p->Name(), p.get());
        for (auto& m : t.methods_) t.methodIndex_.emplace(m->Name(), m.get());
    }
    // Interfaces and owners of the whole chain, bases first.
    std::unordered_set<const Type*> done;
    std::function<void(Type&, int)> complete = [&](Type& t, int depth) {
        if (done.count(&t) || depth > 64) return;
        // Marked before the base and interfaces are visited, so a cycle among them ends here
        // instead of recursing forever.
        done.insert(&t);
        // Only types of this module are completed. Bases from other modules are used with the
        // interface lists they already have, and the const_cast touches only types this builder
        // owns.
        if (t.base_ && t.base_->module_ == &mod) complete(const_cast<Type&>(*t.base_), depth + 1);
        auto add = [&t](const Type* i) {
            // The same interface can arrive directly, through another interface and through the
            // base; it is listed once, at its first position.
            if (i && std::find(t.allInterfaces_.begin(), t.allInterfaces_.end(), i) == t.allInterfaces_.end())
                t.allInterfaces_.push_back(i);
        };
        for (auto& i : t.interfaces_) {
            if (i.type && i.type->module_ == &mod) complete(const_cast<Type&>(*i.type), depth + 1);
            add(i.type);
            if (i.type)
                for (const Type* inner : i.type->allInterfaces_) add(inner);
        }
        if (t.base_) {
            for (const Type* i : t.base_->allInterfaces_) add(i);
            // The base was completed above, so an owner set anywhere up the chain has already been
            // passed down to it. A type's own owner takes precedence.
            if (!t.external_) t.external_ = t.base_->external_;
            // An attribute class without a usage of its own has its base's.
            if (!t.attrUsageSet_) {
                t.attrInherited_ = t.base_->attrInherited_;
                t.attrAllowMultiple_ = t.base_->attrAllowMultiple_;
            }
        }
    };
    for (auto& up : mod.types_) complete(*up, 0);
    for (auto& up : mod.types_)
        for (const Type* b = up->base_; b; b = b->base_)
            if (b == up.get()) {
                errors_.push_back("base chain of " + up->fullName_ + " loops");
                break;
            }

    for (PendingAttribute& a : attributes_) {
        const std::string on = a.where.empty() ? std::string() : " on " + a.where;
        // Attribute objects are created only now, so their classes may be registered in any order.
        // A null result or an exception becomes an error naming the attribute and its target, and
        // the remaining attributes are still tried.
        try {
            Object made = a.make();
            if (made.IsNull())
                errors_.push_back("attribute " + a.className + on +
                                  " is not a registered type (register it as a class deriving rt::Attribute)");
            else a.target->push_back(std::move(made));
        } catch (const std::exception& e) {
            errors_.push_back("attribute " + a.className + on + ": " + e.what());
        }
    }
    attributes_.clear();

    if (errors_.empty()) return true;
    // Messages are joined with "; ", so two errors read "first; second". On success the caller's
    // string is left as it was.
    error.clear();
    for (auto& e : errors_) {
        if (!error.empty()) error += "; ";
        error += e;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Registry

Registry& Registry::Instance() {
    static Registry registry;
    return registry;
}

// Builds, seals and publishes the core before Instance() returns to any caller. The flag covers
// Build and Seal because both run code that would otherwise ask for the registry. Publish is
// called on this object directly for the same reason.
Registry::Registry() {
    t_buildingCore = true;
    ModuleBuilder core("mscorlib");
    CoreBuilder::Build(core);
    std::string error;
    core.Seal(error);  // our own types: checked by the tests
    t_buildingCore = false;
    core_ = Publish(core.Take());
    // Starts at 1, so entry 0 of g_primTypes keeps the unbuilt marker. The plain array is filled
    // completely before the release stores that announce it.
    for (size_t p = 1; p < size_t(Prim::Count); ++p) detail::g_primTypesPublished[p] = g_core[p];
    for (size_t p = 1; p < size_t(Prim::Count); ++p)
        detail::g_primTypes[p].store(g_core[p], std::memory_order_release);
}

const Module* Registry::Publish(std::unique_ptr<Module> m) {
    // The returned pointer outlives the lock: modules are held by unique_ptr, so growth of the
    // vector does not move them.
    std::unique_lock lock(mutex_);
    modules_.push_back(std::move(m));
    return modules_.back().get();
}

bool Registry::AddFrameworkRegistration(RegisterFn fn) {
    // Registrations run when the framework module is first used; one that
    // arrives later (a static initialiser that used the registry too early)
    // cannot join the sealed module and is reported.
    Registry& reg = Instance();
    std::lock_guard lock(reg.frameworkMutex_);
    if (reg.framework_.load()) {
        reg.frameworkErrors_.push_back("a framework registration arrived after the module was built");
        return false;
    }
    FrameworkFns().push_back(fn);
    return true;
}

// Builds the framework module once. The first check is lock-free; the second, under the lock,
// catches a build that finished while this thread waited.
const Module& Registry::Framework() {
    if (const Module* f = framework_.load(std::memory_order_acquire)) return *f;
    std::lock_guard lock(frameworkMutex_);
    if (const Module* f = framework_.load(std::memory_order_acquire)) return *f;
    // The mutex is recursive, so a registration that asks for the framework gets here on the
    // building thread instead of deadlocking. Other threads stay blocked on the lock until the
    // module is published.
    if (frameworkBuilding_) return *core_;  // asked again while building: the slots fill as it goes
    frameworkBuilding_ = true;
    ModuleBuilder mb("DuruRodev");
    mb.trusted_ = true;
    std::vector<RegisterFn> fns;
    // Entries from the linker's table run before those added by static initialisers outside the
    // library.
    if (__start_duru_types && __stop_duru_types) fns.assign(__start_duru_types, __stop_duru_types);
    fns.insert(fns.end(), FrameworkFns().begin(), FrameworkFns().end());
    for (RegisterFn fn : fns) {
        if (!fn) continue;
        // A failure is caught per function, so one bad registration is noted for Seal and the
        // others still run.
        try {
            fn(mb);
        } catch (const std::exception& e) {
            mb.Fail(std::string("registration failed: ") + e.what());
        }
    }
    std::string error;
    // Seal errors do not stop publication: they are kept for FrameworkErrors() and the module is
    // used as it is. Take then drops the claims, so the slots keep pointing at its types.
    if (!mb.Seal(error)) frameworkErrors_.push_back(error);
    framework_.store(Publish(mb.Take()), std::memory_order_release);
    // Raised after framework_ is stored, so a thread that sees the flag can read finished slots
    // without taking the lock.
    g_frameworkReady.store(true, std::memory_order_release);
    frameworkBuilding_ = false;
    return *framework_.load();
}

std::vector<std::string> Registry::FrameworkErrors() {
    // Forces the build first, since before it the list would not yet hold the errors of
    // registration and sealing.
    Framework();
    std::lock_guard lock(frameworkMutex_);
    return frameworkErrors_;
}

void Registry::Retire(std::unique_ptr<Module> m) {
    std::unique_lock lock(mutex_);
    retired_.push_back(std::move(m));
}

LoadResult Registry::Add(ModuleBuilder&& builder) {
    // The framework has to be in the list before this module, because later entries win lookups
    // and the new module's member types may refer to framework types.
    Framework();
    builder.trusted_ = true;
    LoadResult r;
    if (!builder.Seal(r.error)) {
        // A refused module must not stay reachable through C++ slots. The module itself is still
        // owned by the builder, whose destructor retires it.
        builder.GiveBackSlots();
        return r;
    }
    r.module = Publish(builder.Take());
    return r;
}

void Registry::EnsureFramework() const {
    if (!framework_.load(std::memory_order_acquire) && !t_buildingCore) const_cast<Registry*>(this)->Framework();
}

std::vector<const Module*> Registry::Modules() const {
    // Must run before mutex_ is taken: building the framework ends in Publish, which locks the
    // same mutex exclusively, and a shared_mutex cannot be taken again by the thread that holds
    // it.
    EnsureFramework();
    std::shared_lock lock(mutex_);
    std::vector<const Module*> out;
    for (auto& m : modules_) out.push_back(m.get());
    return out;
}

const Module* Registry::FindModule(std::string_view name) const {
    EnsureFramework();
    std::shared_lock lock(mutex_);
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        if ((*it)->Name() == name) return it->get();
    return nullptr;
}

// The caller holds mutex_. The search runs backwards, so the last published module with the name
// wins.
const Type* Registry::FindLocked(std::string_view fullName) const {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        if (const Type* t = (*it)->FindType(fullName)) return t;
    return nullptr;
}

const Type* Registry::FindType(std::string_view fullName) const {
    EnsureFramework();
    return FindType(fullName, 0);
}

const Type* Registry::FindType(std::string_view fullName, int depth) const {
    {
        // The lock covers only the direct lookup. ParseName comes back into this function for each
        // part of the name, and taking the mutex again while holding it is not allowed.
        std::shared_lock lock(mutex_);
        if (const Type* t = FindLocked(fullName)) return t;
    }
    // Names come from stored data: nesting is bounded.
    if (fullName.find('[') == std::string_view::npos || depth > 16) return nullptr;
    // Each bracket level adds one to the depth. "X[][]" is looked up at depth 0, "X[]" at 1 and
    // "X" at 2.
    return ParseName(fullName, depth + 1);
}

namespace {

// The parts of "[A, m],[B, m]" at the top bracket level, each without its module.
bool SplitArgs(std::string_view s, std::vector<std::string_view>& out) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ',') {
            ++i;
            continue;
        }
        if (s[i] != '[') return false;
        int depth = 0;
        size_t start = i + 1, end = i;
        for (; end < s.size(); ++end) {
            if (s[end] == '[') ++depth;
            else if (s[end] == ']' && --depth == 0) break;
        }
        if (end >= s.size()) return false;
        std::string_view arg = s.substr(start, end - start);
        // Drop ", module" at the top level.
        int d = 0;
        // Only a comma outside nested brackets ends the type name. In "L[[A, m]], n" the first
        // comma is at depth 2 and is kept, so the result is "L[[A, m]]".
        for (size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] == '[') ++d;
            else if (arg[k] == ']') --d;
            else if (arg[k] == ',' && d == 0) {
                arg = arg.substr(0, k);
                break;
            }
        }
        out.push_back(arg);
        i = end + 1;
    }
    return true;
}

}  // namespace

const Type* Registry::ParseName(std::string_view name, int depth) const {
    // Tested before the generic form, so a list type followed by "[]" is read as an array of that
    // list. The size check makes sure an element name is left.
    if (name.size() > 2 && name.substr(name.size() - 2) == "[]") {
        const Type* e = FindType(name.substr(0, name.size() - 2), depth);
        return e ? ArrayOf(e) : nullptr;
    }
    size_t open = name.find("[[");
    if (open == std::string_view::npos || name.back() != ']') return nullptr;
    const Type* def = FindType(name.substr(0, open), depth);
    if (!def || !def->IsGenericTypeDefinition()) return nullptr;
    std::vector<std::string_view> parts;
    // Strips the outer bracket pair. In "D`2[[A, m],[B, m]]" open is 3 and the length 18, so 13
    // characters from position 4 remain: "[A, m],[B, m]".
    if (!SplitArgs(name.substr(open + 1, name.size() - open - 2), parts)) return nullptr;
    std::vector<const Type*> args;
    for (auto p : parts) {
        // The module written with an argument was dropped by SplitArgs, so each argument resolves
        // to the newest module that has the name. One unknown argument makes the whole name
        // unknown.
        const Type* t = FindType(p, depth);
        if (!t) return nullptr;
        args.push_back(t);
    }
    return MakeGeneric(def, args);
}

const Type* Registry::Closed(int kind, const Type* a, const Type* b) const {
    std::lock_guard lock(closedMutex_);
    // The key for arrays and lists has a null second argument. If creation throws, the entry stays
    // null and the next call tries again.
    auto& slot = closed_[{kind, a, b}];
    if (!slot) slot = CoreBuilder::Closed(kind, a, b);
    return slot.get();
}

const Type* Registry::ArrayOf(const Type* element) const {
    if (!element) return nullptr;
    if (const Type* cached = element->arrayType_.load(std::memory_order_acquire)) return cached;
    // Two threads may both miss the cache, but Closed makes the type under its lock and gives both
    // the same pointer, so storing it twice changes nothing.
    const Type* t = Closed(KindArray, element, nullptr);
    element->arrayType_.store(t, std::memory_order_release);
    return t;
}

// Lists and dictionaries are made on every thread that decodes data: once a
// closed type exists it is found through its argument type without a lock.
const Type* Registry::ListOf(const Type* element) const {
    if (!element) return nullptr;
    if (const Type* cached = element->listType_.load(std::memory_order_acquire)) return cached;
    const Type* t = Closed(KindList, element, nullptr);
    element->listType_.store(t, std::memory_order_release);
    return t;
}

const Type* Registry::DictionaryOf(const Type* key, const Type* value) const {
    if (!key || !value) return nullptr;
    // A dictionary depends on two types, so each key type carries a linked list with one node per
    // value type. Nodes are added at the front and not removed, which lets this walk run without a
    // lock.
    for (auto* d = key->dictionaries_.load(std::memory_order_acquire); d; d = d->next)
        if (d->value == value) return d->type;
    std::lock_guard lock(closedMutex_);
    // Another thread may have added the pair while this one waited. Without the second walk the
    // list could get two nodes for one value type.
    for (auto* d = key->dictionaries_.load(std::memory_order_acquire); d; d = d->next)
        if (d->value == value) return d->type;
    auto& slot = closed_[{KindDictionary, key, value}];
    // Calls CoreBuilder::Closed directly, because Registry::Closed would lock closedMutex_ again,
    // and that mutex is not recursive.
    if (!slot) slot = CoreBuilder::Closed(KindDictionary, key, value);
    // The node is complete, with its link to the old head, before the release store makes it
    // visible to lock-free readers.
    key->dictionaries_.store(new Type::ClosedDictionary{value, slot.get(), key->dictionaries_.load()},
                             std::memory_order_release);
    return slot.get();
}

// Only the two core definitions can be closed, each with its exact argument count: a list with two
// arguments gives null, as does a null argument through the calls below.
const Type* Registry::MakeGeneric(const Type* definition, std::span<const Type* const> args) const {
    if (definition == g_listDef && args.size() == 1) return ListOf(args[0]);
    if (definition == g_dictDef && args.size() == 2) return DictionaryOf(args[0], args[1]);
    return nullptr;
}

}  // namespace rt
