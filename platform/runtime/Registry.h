#pragma once
// The type registry: modules and their types.
//
// [SECTION] Module: a named set of types in registration order.
// [SECTION] ModuleBuilder: collects a module's types; Seal checks and indexes them.
// [SECTION] Registry: every module of the process, lookups by full name,
//           closed generic types, loading hot modules from bytes.
//
// The runtime's own types form module "mscorlib" (System.Object,
// System.Int32, System.String, the collections); the framework's form
// "DuruRodev"; each hot module is its own. Lookups by full name take the most
// recently added module first, so a reloaded module shadows its earlier copy.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Type.h"

namespace rt {

class Module {
public:
    const std::string& Name() const noexcept { return name_; }
    // Registration order.
    const std::vector<const Type*>& Types() const noexcept { return order_; }
    const Type* FindType(std::string_view fullName) const noexcept;
    // True for a module loaded from bytes.
    bool IsLoaded() const noexcept { return image_ != nullptr; }
    ~Module();

private:
    friend class ModuleBuilder;
    friend class Registry;
    struct Image;
    std::string name_;
    std::vector<std::unique_ptr<Type>> types_;
    std::vector<const Type*> order_;
    std::unordered_map<std::string_view, const Type*> byName_;
    std::unique_ptr<Image> image_;
};

// Collects the types of one module. Registration code (Builder.h) adds types
// and members; Seal resolves member types, checks them and builds indexes.
class ModuleBuilder {
public:
    explicit ModuleBuilder(std::string name);
    ~ModuleBuilder();
    ModuleBuilder(ModuleBuilder&&) noexcept;
    const std::string& Name() const noexcept { return module_->name_; }

    // Used by the builders: a new type of this module with the given full name
    // ("Ns.Outer+Inner"); the short name and namespace are taken from it.
    Type& NewType(std::string_view fullName, TypeKind kind);
    void Fail(std::string message);  // a registration error, reported by Seal
    // Attributes are made when the module is sealed, so attribute classes may
    // be registered after the types that use them.
    // `where` names the type or member, `attributeClass` the C++ class
    // (typeid name), for the message when it is not registered.
    void AddAttribute(std::vector<Object>& target, std::function<Object()> make, std::string where = {},
                      const char* attributeClass = nullptr);
    // Points a C++ type's slot at its new type. A module that is refused (or
    // dropped before it is published) gives every slot its earlier value
    // back, so no slot keeps a type that is gone.
    void Claim(std::atomic<const Type*>& slot, const Type* type);

    // Resolves and checks; on success the module is ready to publish.
    bool Seal(std::string& error);
    std::unique_ptr<Module> Take() {
        claims_.clear();
        return std::move(module_);
    }

private:
    friend class Registry;
    struct SlotClaim {
        std::atomic<const Type*>* slot;
        const Type* previous;
        const Type* type;
    };
    void GiveBackSlots() noexcept;
    void CheckReserved();
    std::unique_ptr<Module> module_;
    // Set for modules built in this process (the framework's, tests'); a
    // module loaded from bytes is not trusted: it may not claim a C++ type
    // that another module registered.
    bool trusted_ = false;
    std::vector<SlotClaim> claims_;
    std::vector<std::string> errors_;
    struct PendingAttribute {
        std::vector<Object>* target;
        std::function<Object()> make;
        std::string where;
        std::string className;
    };
    std::vector<PendingAttribute> attributes_;
};

// Layout key of the runtime headers a module was built with. A module whose
// key differs from the framework's is refused at load time.
struct ModuleKey {
    uint32_t magic;
    uint32_t version;
    uint16_t objectSize;
    uint16_t typeSize;
    uint16_t stringSize;
    uint16_t vectorSize;
    uint16_t refCountedSize;
    uint16_t instanceSize;
    uint16_t fieldInfoSize;
    uint16_t methodInfoSize;
    uint16_t moduleBuilderSize;
    uint16_t pointerSize;
    friend bool operator==(const ModuleKey&, const ModuleKey&) = default;
};
ModuleKey CurrentModuleKey() noexcept;
// The key as the including code sees it (a module embeds this one).
#define DURU_MODULE_KEY_VALUE                                                                      \
    rt::ModuleKey {                                                                                \
        0x4B4D5244u, 1u, uint16_t(sizeof(rt::Object)), uint16_t(sizeof(rt::Type)),                \
            uint16_t(sizeof(std::string)), uint16_t(sizeof(std::vector<int>)),                     \
            uint16_t(sizeof(rt::RefCounted)), uint16_t(sizeof(rt::Instance)),                      \
            uint16_t(sizeof(rt::FieldInfo)), uint16_t(sizeof(rt::MethodInfo)),                     \
            uint16_t(sizeof(rt::ModuleBuilder)), uint16_t(sizeof(void*))                           \
    }

// Result of loading a module from bytes. Loading never throws.
struct LoadResult {
    const Module* module = nullptr;
    std::string error;
    explicit operator bool() const noexcept { return module != nullptr; }
};

// Result of feeding supplementary metadata, logged by its name.
enum class MetadataResult : uint8_t {
    Ok,             // the metadata belongs to this very build
    BadFormat,      // not a metadata image, or a damaged one
    UnknownModule,  // names no module built into the framework
    BuildMismatch,  // made from another build of the framework
};
const char* ToString(MetadataResult r) noexcept;

class Registry {
public:
    static Registry& Instance();

    // The module of the runtime's own types and the framework's.
    const Module& Core() const noexcept { return *core_; }
    const Module& Framework();

    // Adds a module built in-process (the framework's, tests'). Fails with
    // the seal errors.
    LoadResult Add(ModuleBuilder&& builder);
    // Loads a native module image from bytes, checks its layout key, runs its
    // registration and adds its types. Never throws.
    LoadResult Load(std::span<const uint8_t> bytes);
    // Checks that a metadata image belongs to this build.
    MetadataResult LoadMetadata(std::span<const uint8_t> bytes) const noexcept;

    // Modules in the order they were added (the core first).
    std::vector<const Module*> Modules() const;
    const Module* FindModule(std::string_view name) const;
    // A type by full name: the newest module that has it first. Array
    // ("X[]") and closed generic names are made on demand.
    const Type* FindType(std::string_view fullName) const;

    // Closed types (thread-safe; made once and kept). Null for a null argument.
    const Type* ArrayOf(const Type* element) const;
    const Type* ListOf(const Type* element) const;
    const Type* DictionaryOf(const Type* key, const Type* value) const;
    // List`1 or Dictionary`2 closed over `args`; null for anything else.
    const Type* MakeGeneric(const Type* definition, std::span<const Type* const> args) const;
    // Errors of the framework's registration, if any (the module is kept).
    std::vector<std::string> FrameworkErrors();

    // The build id of the framework library (the linker's note), as metadata carries it.
    static std::string BuildId();
    // A metadata image of a framework module for this build, as the packer writes it.
    static std::vector<uint8_t> MakeMetadata(std::string_view moduleName, std::string_view buildId);

    // Framework types register through DURU_REGISTER_TYPES; they are built
    // into module "DuruRodev" on first use of the framework module.
    using RegisterFn = void (*)(ModuleBuilder&);
    static bool AddFrameworkRegistration(RegisterFn fn);

private:
    Registry();
    // Builds the framework module unless it is built (or being built on this thread).
    void EnsureFramework() const;
    const Type* FindLocked(std::string_view fullName) const;
    const Type* FindType(std::string_view fullName, int depth) const;
    const Type* ParseName(std::string_view name, int depth) const;
    const Module* Publish(std::unique_ptr<Module> m);

    const Type* Closed(int kind, const Type* a, const Type* b) const;
    // A module that was dropped before it was published. Its types stay
    // allocated (closed types made over them keep their keys valid), but no
    // lookup reaches them.
    void Retire(std::unique_ptr<Module> m);
    friend class ModuleBuilder;

    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::vector<std::unique_ptr<Module>> retired_;
    const Module* core_ = nullptr;
    std::atomic<const Module*> framework_{nullptr};
    std::vector<std::string> frameworkErrors_;
    // Closed generics and arrays, keyed by (kind, argument types).
    mutable std::mutex closedMutex_;
    mutable std::map<std::tuple<int, const Type*, const Type*>, std::unique_ptr<Type>> closed_;
    std::recursive_mutex frameworkMutex_;
    bool frameworkBuilding_ = false;
};

struct Module::Image {
    void* handle = nullptr;  // modules stay loaded for the life of the process
    int fd = -1;
};

}  // namespace rt

// Registers framework types into module "DuruRodev":
//   DURU_REGISTER_TYPES(RegisterTimers) { rt::Class<Timer>(m, "BF.Timer")...; }
// Inside the framework library the function's address is constant data in
// the section "duru_types", which the linker gathers into one table: the
// table is complete before any code of the process runs, so a lookup from a
// static initialiser (or any thread) finds every framework type, whatever
// order the library's initialisers run in. Code outside the library (test
// programs) registers when its static initialiser runs.
#if defined(DURU_BUILDING_LIBRARY)
#define DURU_REGISTER_TYPES(fn)                                                          \
    static void fn(rt::ModuleBuilder& m);                                                \
    __attribute__((used, section("duru_types"))) static rt::Registry::RegisterFn fn##_entry = &fn; \
    static void fn(rt::ModuleBuilder& m)
#else
#define DURU_REGISTER_TYPES(fn)                                                          \
    static void fn(rt::ModuleBuilder& m);                                                \
    [[maybe_unused]] static const bool fn##_registered = rt::Registry::AddFrameworkRegistration(&fn); \
    static void fn(rt::ModuleBuilder& m)
#endif

// Declares a hot module's name and registration function; the loader checks
// the embedded layout key before calling it:
//   DURU_HOT_MODULE("Logic") { rt::Class<START>(m, "TQ.START")...; }
#define DURU_HOT_MODULE(name)                                                                   \
    extern "C" __attribute__((visibility("default"))) const rt::ModuleKey duru_module_key =      \
        DURU_MODULE_KEY_VALUE;                                                                  \
    extern "C" __attribute__((visibility("default"))) const char duru_module_name[] = name;      \
    static void DuruModuleTypes(rt::ModuleBuilder& m);                                          \
    extern "C" __attribute__((visibility("default"))) void duru_module_register(rt::ModuleBuilder& m) { \
        DuruModuleTypes(m);                                                                     \
    }                                                                                           \
    static void DuruModuleTypes(rt::ModuleBuilder& m)
