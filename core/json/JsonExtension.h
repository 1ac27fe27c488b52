#pragma once
// JsonExtension: fills objects from JSON text and turns objects back into
// JSON, by the names and types of their registered fields. Every type
// question goes through the hot-type registry (zel::IL::Help), so framework
// and hot-update types work alike. The JSON model is nlohmann's ordered one:
// members keep their order.
//
// A JSON object may name its type with "@type": on a field declared as
// object, the text T makes a "TQ.NetProto." + T instance (a registered class
// with a public parameterless constructor; nothing else is created). Failed
// conversions are logged and leave the field as it was. Malformed or
// truncated text, a number out of range, or text nested deeper than
// MaxParseDepth raises rt::ArgumentException before anything is filled, so
// the target is left as it was; the JSON library's own exceptions never
// reach the caller.
// Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

class JsonExtension {
public:
    using Json = nlohmann::ordered_json;
    using Converter = std::function<rt::Object(const Json&)>;

    static constexpr std::string_view typeKey = "@type";
    static constexpr std::string_view protoNamespace = "TQ.NetProto.";
    // Nesting of the JSON text that parsing accepts.
    static constexpr int MaxParseDepth = 512;
    // Nesting of objects and arrays that conversion and serializing follow.
    static constexpr int MaxDepth = 128;

    // A converter from a parsed value to T; one converter per type (a second
    // raises rt::ArgumentException). A converter fails by throwing.
    template <class T>
    static void Reg(std::function<T(const Json&)> fn) {
        Reg(rt::TypeOf<T>(), [fn = std::move(fn)](const Json& v) { return rt::Object(fn(v)); });
    }
    static void Reg(const rt::Type* type, Converter fn);

    // Parses text (the depth check first, then nlohmann's parser); every
    // failure raises rt::ArgumentException.
    static Json Parse(std::string_view text);

    static rt::Object DeserializeObject(const Json& json, const rt::Object& instance);
    static rt::Object DeserializeObject(const rt::Object& instance, std::string_view text);
    template <class T>
    static rt::Ref<T> DeserializeObject(std::string_view text) {
        rt::Ref<T> instance = rt::New<T>();
        DeserializeObject(rt::Object(instance), text);
        return instance;
    }
    // A new `type` filled from the object under `key`; null when the key holds none.
    static rt::Object DeserializeObject(const Json& json, std::string_view key, const rt::Type* type);
    // One new `elementType` per element of the JSON array, appended to `list`.
    static void DeserializeList(std::string_view text, const rt::Type* elementType, rt::List& list);

    static bool convert(const rt::Type* type, const rt::FieldInfo* fieldInfo, const Json& value, rt::Object& dst);
    static bool To(const rt::Type* type, const Json& value, rt::Object& dst);
    static const rt::Type* JsonToType(const Json& json);
    // The value's type name: "System.String", "System.Int64" (integers),
    // "System.UInt64" (integers above the Int64 range), "System.Double", "System.Boolean", "JSONObject", "JSONArray" or "null".
    static std::string GetInstanceType(const Json& value);
    static std::string GetInstanceType(const rt::Object& value);
    // The value's text form: a text as it is, numbers in the runtime's
    // default text, "True"/"False", "" for null, objects and arrays as JSON.
    static std::string TextOf(const Json& value);

    static Json SerializeObject(const rt::Object& instance);
    static Json SerializeJson(const rt::Object& value);
    static const rt::Type* ConvertType(const Json& json);

    static bool isIgnoreKey(std::string_view key) { return key == typeKey || key == "moduleInfo"; }

private:
    static bool convert(const rt::Type* type, const rt::FieldInfo* fieldInfo, const Json& value, rt::Object& dst,
                        int depth);
    static void Fill(const Json& json, const rt::Object& instance, int depth);
    static Json Serialize(const rt::Object& value, int depth);
};
