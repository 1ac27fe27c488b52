#pragma once
// The phone's Java classes, as a registry of C++ handlers keyed by class name
// and member: static methods, static fields and constructors. The framework
// calls the platform through it as it would call Java; the Java side answers
// later with engine messages to a named scene object (SendMessage below).
//
// The desktop build starts with default classes registered (Desktop.h): an
// SDK that answers as one with nothing to do would, the Build fields from
// engine::SystemInfo, the player class and the helper. Tests register
// scripted classes in their place and call RestoreDefaults when done.
//
// Any thread may call. Handlers run outside the registry's lock, so a handler
// may register classes or call others.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace device {

class JavaObject;

// A value crossing to or from Java.
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                               std::shared_ptr<JavaObject>>;
using JavaArgs = std::vector<JavaValue>;

// What a Java call raised: a missing class or member, or the handler's own failure.
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An object made by class name. A constructor handler may keep its own state in it.
class JavaObject {
public:
    explicit JavaObject(std::string className, std::shared_ptr<void> state = nullptr)
        : className_(std::move(className)), state_(std::move(state)) {}
    const std::string& className() const noexcept { return className_; }
    template <class T>
    T* state() const noexcept { return static_cast<T*>(state_.get()); }

private:
    std::string className_;
    std::shared_ptr<void> state_;
};

struct JavaClassDef {
    using StaticMethod = std::function<JavaValue(const JavaArgs&)>;
    using StaticField = std::function<JavaValue()>;
    using Constructor = std::function<std::shared_ptr<JavaObject>(const JavaArgs&)>;
    using OtherMethod = std::function<JavaValue(std::string_view method, const JavaArgs&)>;

    std::map<std::string, StaticMethod, std::less<>> staticMethods;
    std::map<std::string, StaticField, std::less<>> staticFields;
    // Makes objects of the class; without one, New fails as a class without
    // an accessible constructor would.
    Constructor constructor;
    // Answers static methods missing from the table; without one they fail.
    OtherMethod otherMethods;
};

class Java {
public:
    // Adds the class or replaces its earlier definition.
    static void Register(std::string className, JavaClassDef def);
    static void Unregister(std::string_view className);
    static bool Has(std::string_view className);
    // Every scripted class gone, the desktop defaults back (and their state reset).
    static void RestoreDefaults();

    // Raise JavaException for a missing class or member; whatever the
    // handler raises passes through.
    static JavaValue CallStatic(std::string_view className, std::string_view method, const JavaArgs& args = {});
    static JavaValue GetStatic(std::string_view className, std::string_view field);
    static std::shared_ptr<JavaObject> New(std::string_view className, const JavaArgs& args = {});

    // The Java side's answer: `message` for the method `method` of the scene
    // object named `objectName`, delivered on the main thread in a later frame.
    static void SendMessage(std::string objectName, std::string method, std::string message);
};

// A Java class as the caller holds it. Making one for a class that does not
// exist raises JavaException, as loading a missing class does.
class JavaClass {
public:
    explicit JavaClass(std::string className);
    const std::string& name() const noexcept { return name_; }

    JavaValue CallStatic(std::string_view method, const JavaArgs& args = {}) const {
        return Java::CallStatic(name_, method, args);
    }
    // The result as text: a string result as it is, no result as empty;
    // any other kind raises JavaException.
    std::string CallStaticString(std::string_view method, const JavaArgs& args = {}) const;
    JavaValue GetStatic(std::string_view field) const { return Java::GetStatic(name_, field); }

private:
    std::string name_;
};

// Reads a result of the expected kind; another kind raises JavaException.
std::string JavaString(const JavaValue& v);
int32_t JavaInt(const JavaValue& v);
std::shared_ptr<JavaObject> JavaObjectOf(const JavaValue& v);

}  // namespace device
