/*
 * Keeps a process-wide table from class name to handler definition and runs calls against it. Each
 * lookup goes through Find, which fills in the desktop classes on first use and hands out a shared
 * pointer. Callers run handlers through that pointer after the lock is released, so a definition
 * stays alive during a call even if it is replaced or removed meanwhile. Failures surface as
 * JavaException with the text Java would use.
 */
#include "device/Java.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "device/Desktop.h"
#include "engine/loop/NativeMessages.h"

namespace device {
namespace {

// Together with std::equal_to<> this lets the table be searched by string_view without building a
// std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const JavaClassDef>, StringHash, std::equal_to<>> classes;
    bool defaults = false;  // the desktop classes were put in
};

Registry& Reg() {
    static Registry r;
    return r;
}

// The caller must hold the lock exclusively. Clears the table first, so anything registered
// earlier is lost; that is why Register and Unregister run it before their own change.
void InstallDefaultsLocked(Registry& r) {
    r.classes.clear();
    for (auto& [name, def] : detail::DesktopClasses())
        r.classes[name] = std::make_shared<const JavaClassDef>(std::move(def));
    r.defaults = true;
}

// Tries the shared lock first, so ordinary lookups do not block each other. The exclusive lock is
// needed just until the defaults are in.
std::shared_ptr<const JavaClassDef> Find(std::string_view className) {
    Registry& r = Reg();
    {
        std::shared_lock lock(r.lock);
        if (r.defaults) {
            auto it = r.classes.find(className);
            return it == r.classes.end() ? nullptr : it->second;
        }
    }
    std::unique_lock lock(r.lock);
    // Tested again because another thread may have installed the defaults between the two locks.
    if (!r.defaults) InstallDefaultsLocked(r);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? nullptr : it->second;
}

std::shared_ptr<const JavaClassDef> Need(std::string_view className) {
    auto def = Find(className);
    if (!def) throw JavaException("java.lang.ClassNotFoundException: " + std::string(className));
    return def;
}

const char* KindName(const JavaValue& v) {
    // Indexed by the variant's position, so the order must match the alternatives of JavaValue:
    // index 2 is int32_t, hence "int".
    static const char* names[] = {"void", "boolean", "int", "long", "float", "double", "String", "Object"};
    return names[v.index()];
}

}  // namespace

void Java::Register(std::string className, JavaClassDef def) {
    auto shared = std::make_shared<const JavaClassDef>(std::move(def));
    Registry& r = Reg();
    std::shared_ptr<const JavaClassDef> old;  // released outside the lock: its handlers may hold anything
    std::unique_lock lock(r.lock);
    if (!r.defaults) InstallDefaultsLocked(r);
    auto& slot = r.classes[std::move(className)];
    // For a new name the slot is empty and old stays null.
    old = std::move(slot);
    slot = std::move(shared);
    lock.unlock();
}

void Java::Unregister(std::string_view className) {
    Registry& r = Reg();
    std::shared_ptr<const JavaClassDef> old;
    std::unique_lock lock(r.lock);
    // Without this, removing a desktop class before first use would have no effect: the next
    // lookup would install it again.
    if (!r.defaults) InstallDefaultsLocked(r);
    if (auto it = r.classes.find(className); it != r.classes.end()) {
        old = std::move(it->second);
        r.classes.erase(it);
    }
    lock.unlock();
}

bool Java::Has(std::string_view className) { return Find(className) != nullptr; }

void Java::RestoreDefaults() {
    Registry& r = Reg();
    decltype(r.classes) old;
    std::unique_lock lock(r.lock);
    // Moves the old definitions out so that they are destroyed after the unlock, as in Register.
    old.swap(r.classes);
    detail::ResetDesktopState();
    InstallDefaultsLocked(r);
    lock.unlock();
}

JavaValue Java::CallStatic(std::string_view className, std::string_view method, const JavaArgs& args) {
    auto def = Need(className);
    // An entry holding an empty function counts as missing and falls through to otherMethods.
    if (auto it = def->staticMethods.find(method); it != def->staticMethods.end() && it->second)
        return it->second(args);
    if (def->otherMethods) return def->otherMethods(method, args);
    throw JavaException("java.lang.NoSuchMethodError: no static method \"" + std::string(method) + "\" in class " +
                        std::string(className));
}

JavaValue Java::GetStatic(std::string_view className, std::string_view field) {
    auto def = Need(className);
    if (auto it = def->staticFields.find(field); it != def->staticFields.end() && it->second) return it->second();
    throw JavaException("java.lang.NoSuchFieldError: no static field \"" + std::string(field) + "\" in class " +
                        std::string(className));
}

std::shared_ptr<JavaObject> Java::New(std::string_view className, const JavaArgs& args) {
    auto def = Need(className);
    if (!def->constructor)
        throw JavaException("java.lang.NoSuchMethodError: no constructor in class " + std::string(className));
    auto object = def->constructor(args);
    // A constructor handler that returns null is reported as a failure, so callers of New never
    // receive a null object.
    if (!object) throw JavaException("java.lang.InstantiationException: " + std::string(className));
    return object;
}

void Java::SendMessage(std::string objectName, std::string method, std::string message) {
    engine::NativeMessages::Post(std::move(objectName), std::move(method), std::move(message));
}

// The lookup is just a check; the definition is not kept. Later calls search by name again and see
// a class that was replaced or removed since.
JavaClass::JavaClass(std::string className) : name_(std::move(className)) { Need(name_); }

std::string JavaClass::CallStaticString(std::string_view method, const JavaArgs& args) const {
    JavaValue v = CallStatic(method, args);
    if (std::holds_alternative<std::monostate>(v)) return {};
    return JavaString(v);
}

std::string JavaString(const JavaValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    throw JavaException(std::string("java.lang.ClassCastException: ") + KindName(v) + " is not a String");
}

// No conversion between number kinds: an int64_t of 5 raises "long is not an int".
int32_t JavaInt(const JavaValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    throw JavaException(std::string("java.lang.ClassCastException: ") + KindName(v) + " is not an int");
}

// No value stands for Java's null here and gives a null pointer, so callers must check the result.
std::shared_ptr<JavaObject> JavaObjectOf(const JavaValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    if (auto* o = std::get_if<std::shared_ptr<JavaObject>>(&v)) return *o;
    throw JavaException(std::string("java.lang.ClassCastException: ") + KindName(v) + " is not an Object");
}

}  // namespace device
