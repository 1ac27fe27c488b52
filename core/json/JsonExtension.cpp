/*
 * Moves values between parsed JSON and runtime objects, using type and field information to decide
 * how a value is read or written. Text goes through Parse, then Fill looks up a field for each
 * member, convert picks a rule from the field's type, and nested classes lead back into Fill.
 * Plain value types end in To, which looks up a converter in one shared table that Reg can extend.
 * Serialize walks the other way, from an object's fields to a JSON tree. Both walks carry a depth
 * counter that ends them at MaxDepth, and most failures on the way are logged rather than thrown.
 */
#include "core/json/JsonExtension.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "core/util/Str2Enum.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

using Json = JsonExtension::Json;

namespace {

// ---------------------------------------------------------------------------
// The runtime's general conversions of a parsed value

[[noreturn]] void NoConvertible(const Json& v, const rt::Type* target) {
    // Raised when the kind of the JSON value, not its content, rules out the target. To catches it
    // and turns it into a log entry and a false result.
    throw rt::InvalidCastException("Invalid cast from '" + JsonExtension::GetInstanceType(v) + "' to '" +
                                   target->FullName() + "'.");
}

// Converts one JSON value to the integer type I, or throws. The name is used only in the overflow
// message, and parse handles the string case. A null, object or array ends in the default branch
// as a cast error, so a field of type int given [1] fails instead of becoming 0.
template <class I>
I ToIntegral(const Json& v, const char* name, bool (*parse)(std::string_view, I&)) {
    const std::string overflow = std::string("Value was either too large or too small for an ") + name + ".";
    constexpr double lo = double(std::numeric_limits<I>::min());
    // The upper bound is exclusive because the largest 64-bit values have no exact double. For
    // Int32 it is 2147483648. For Int64 the maximum already rounds up to 2^63 and adding 1 changes
    // nothing, so a test with <= would let 2^63 through to the cast below.
    constexpr double hiExclusive = double(std::numeric_limits<I>::max()) + 1.0;
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>() ? I(1) : I(0);
        // The parser uses this kind for negative integers. A value of -1 for UInt16 is refused by
        // the comparison with lo, which is 0 for unsigned types.
        case Json::value_t::number_integer: {
            const int64_t x = v.get<int64_t>();
            if (double(x) < lo || double(x) >= hiExclusive) throw rt::OverflowException(overflow);
            if constexpr (std::is_unsigned_v<I>) {
                if (x < 0) throw rt::OverflowException(overflow);
            } else if constexpr (sizeof(I) < 8) {
                if (x < int64_t(std::numeric_limits<I>::min()) || x > int64_t(std::numeric_limits<I>::max()))
                    throw rt::OverflowException(overflow);
            }
            return I(x);
        }
        case Json::value_t::number_unsigned: {
            const uint64_t x = v.get<uint64_t>();
            // Compared as uint64_t, so no sign or rounding is involved: 65535 fits UInt16 and
            // 65536 throws, and 9223372036854775808 throws for Int64.
            if (x > uint64_t(std::numeric_limits<I>::max())) throw rt::OverflowException(overflow);
            return I(x);
        }
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            // Halves go to the even neighbour (the default rounding mode).
            const double r = std::nearbyint(d);
            // The range is tested after rounding, since rounding can leave it: 2147483647.5
            // becomes 2147483648 and is refused for Int32. The condition is written as a negated
            // "in range" so that NaN, which fails every comparison, also throws. The cast that
            // follows is defined only for values inside the range.
            if (!(r >= lo && r < hiExclusive)) throw rt::OverflowException(overflow);
            return I(r);
        }
        case Json::value_t::string: {
            I out{};
            if (!parse(v.get_ref<const std::string&>(), out)) throw rt::FormatError("Input string was not in a correct format.");
            return out;
        }
        default: throw rt::InvalidCastException("Object must implement IConvertible.");
    }
}

// Counterpart of ToIntegral for float and double. Integers are cast without an exactness check, so
// 9007199254740993 becomes 9007199254740992 as a double.
template <class F>
F ToFloating(const Json& v, bool (*parse)(std::string_view, F&)) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>() ? F(1) : F(0);
        case Json::value_t::number_integer: return F(v.get<int64_t>());
        case Json::value_t::number_unsigned: return F(v.get<uint64_t>());
        case Json::value_t::number_float: return F(v.get<double>());
        case Json::value_t::string: {
            F out{};
            if (!parse(v.get_ref<const std::string&>(), out)) throw rt::FormatError("Input string was not in a correct format.");
            return out;
        }
        default: throw rt::InvalidCastException("Object must implement IConvertible.");
    }
}

// Any number other than zero counts as true, so 0.5 and -1 are both true. Text must be accepted by
// the runtime's boolean parser; otherwise this throws.
bool ToBool(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<int64_t>() != 0;
        case Json::value_t::number_unsigned: return v.get<uint64_t>() != 0;
        case Json::value_t::number_float: return v.get<double>() != 0;
        case Json::value_t::string: {
            bool out = false;
            if (!rt::TryParseBool(v.get_ref<const std::string&>(), out))
                throw rt::FormatError("String was not recognized as a valid Boolean.");
            return out;
        }
        default: throw rt::InvalidCastException("Object must implement IConvertible.");
    }
}

// Accepts text only. A number such as 5 is a cast error and is not read as a tick count or
// timestamp.
rt::DateTime ToDateTime(const Json& v) {
    if (!v.is_string()) NoConvertible(v, rt::TypeOf<rt::DateTime>());
    rt::DateTime out;
    if (!rt::DateTime::TryParse(v.get_ref<const std::string&>(), out))
        throw rt::FormatError("String was not recognized as a valid DateTime.");
    return out;
}

// The converter table shared by To and Reg. It is a function-local static, so it is built with the
// built-in entries on first use, even when Reg is called from another file's static
// initialization. It returns a mutable reference because Reg inserts into the same map.
std::unordered_map<const rt::Type*, JsonExtension::Converter>& Converts() {
    static std::unordered_map<const rt::Type*, JsonExtension::Converter> converts = [] {
        std::unordered_map<const rt::Type*, JsonExtension::Converter> c;
        // T is deduced from the function pointer's return type and gives both the map key and the
        // boxed type. A lambda can't match a function pointer parameter during deduction, so the
        // unary plus in the calls below turns each one into a plain pointer first.
        auto add = [&c]<class T>(T (*fn)(const Json&)) {
            c.emplace(rt::TypeOf<T>(), [fn](const Json& v) { return rt::Object(fn(v)); });
        };
        add(+[](const Json& v) { return ToBool(v); });
        add(+[](const Json& v) { return ToIntegral<int32_t>(v, "Int32", rt::TryParseInt32); });
        add(+[](const Json& v) { return ToIntegral<uint32_t>(v, "UInt32", rt::TryParseUInt32); });
        add(+[](const Json& v) { return ToIntegral<uint16_t>(v, "UInt16", rt::TryParseUInt16); });
        add(+[](const Json& v) { return ToIntegral<int16_t>(v, "Int16", rt::TryParseInt16); });
        add(+[](const Json& v) { return ToIntegral<int64_t>(v, "Int64", rt::TryParseInt64); });
        add(+[](const Json& v) { return ToIntegral<uint64_t>(v, "UInt64", rt::TryParseUInt64); });
        add(+[](const Json& v) { return ToFloating<float>(v, rt::TryParseSingle); });
        add(+[](const Json& v) { return ToFloating<double>(v, rt::TryParseDouble); });
        add(+[](const Json& v) { return JsonExtension::TextOf(v); });
        add(+[](const Json& v) { return ToDateTime(v); });
        return c;
    }();
    return converts;
}

// Looked up once and then kept for the life of the process.
const rt::Type* ObjectType() {
    static const rt::Type* t = rt::Registry::Instance().FindType("System.Object");
    return t;
}


// Deepest nesting of objects and arrays in the text, outside strings.
int NestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is consumed here whatever it is. Without this, the
            // quote in "a\"[" would end the string early and the bracket would be counted as
            // nesting.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            // Returning at the first level past the limit means that 100000 opening brackets cost
            // only limit + 1 steps.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == '}' || c == ']') && depth > 0) --depth;
    }
    return deepest;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration and type names

void JsonExtension::Reg(const rt::Type* type, Converter fn) {
    // A null key is refused here because the duplicate message below reads the type's name.
    if (!type) throw rt::ArgumentException("Value cannot be null. Parameter name: key");
    // emplace leaves an existing entry alone, so a second registration throws and the first
    // converter stays in use. The built-in types count as registered already: Reg for int32_t
    // throws.
    if (!Converts().emplace(type, std::move(fn)).second)
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + type->FullName());
}

Json JsonExtension::Parse(std::string_view text) {
    if (NestingDepth(text, MaxParseDepth) > MaxParseDepth)
        throw rt::ArgumentException(rt::Format("JSON text nested deeper than {0} levels", MaxParseDepth));
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // Truncated or malformed text, a number out of range (1e400): the
        // JSON library's own errors end here, as the mapping's error.
        std::string_view what = e.what();
        // nlohmann starts its messages with a tag such as "[json.exception.parse_error.101] ".
        // Everything up to and including "] " is cut, and if the marker is missing the message is
        // kept whole. The view points into e, so the text is copied into the new exception while e
        // still exists.
        if (what.starts_with("[json.exception.")) {
            const size_t end = what.find("] ");
            if (end != std::string_view::npos) what.remove_prefix(end + 2);
        }
        throw rt::ArgumentException("JSON text is not valid: " + std::string(what));
    }
}

std::string JsonExtension::GetInstanceType(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "JSONObject";
        case Json::value_t::array: return "JSONArray";
        case Json::value_t::string: return "System.String";
        case Json::value_t::boolean: return "System.Boolean";
        case Json::value_t::number_integer: return "System.Int64";
        case Json::value_t::number_unsigned:  // the parser keeps every positive integer unsigned
            // Positive integers are reported as Int64 while they fit and as UInt64 above that: 5
            // gives System.Int64 and 9223372036854775808 gives System.UInt64.
            return value.get<uint64_t>() <= uint64_t(INT64_MAX) ? "System.Int64" : "System.UInt64";
        case Json::value_t::number_float: return "System.Double";
        default: return "null";
    }
}

// Names the runtime type of a boxed value, so the result for an instance is its registered full
// name.
std::string JsonExtension::GetInstanceType(const rt::Object& value) {
    return value.IsNull() || !value.GetType() ? "null" : value.GetType()->FullName();
}

std::string JsonExtension::TextOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "";
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(value.get<int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
        // Goes through the runtime's own number formatting instead of dump, so that a string field
        // filled from 1.5 holds the text the runtime itself would print.
        case Json::value_t::number_float: return rt::Object(value.get<double>()).ToString();
        default: return value.dump();
    }
}

// The argument has no effect: the result is System.Type for every value.
const rt::Type* JsonExtension::ConvertType(const Json&) {
    static const rt::Type* t = rt::Registry::Instance().FindType("System.Type");
    return t;
}

// Finds the class named by "@type", or returns null when the member is absent, empty or not a
// string. The namespace is put in front before the lookup, so "R" searches for "TQ.NetProto.R" and
// the text can't address a type by its bare full name.
const rt::Type* JsonExtension::JsonToType(const Json& json) {
    if (!json.is_object()) return nullptr;
    auto it = json.find(typeKey);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    const rt::Type* type = zel::IL::Help::GetTypeByFullName(std::string(protoNamespace) + it->get<std::string>());
    // Outside data may name only protocol classes that can be made plainly.
    if (!type) return nullptr;
    const rt::ConstructorInfo* ctor = type->GetDefaultConstructor();
    // The name is tested again on the type that was found, so the decision rests on the registry's
    // answer and not on the text used to search. Abstract and generic classes, non-classes and
    // classes without a public default constructor are refused, because convert goes on to create
    // an instance.
    if (type->Kind() != rt::TypeKind::Class || type->IsAbstract() || type->IsGenericType() ||
        !type->FullName().starts_with(protoNamespace) || !ctor || !ctor->IsPublic()) {
        Log::Error("type:{0} can not be created from json!", type->FullName());
        return nullptr;
    }
    return type;
}

// ---------------------------------------------------------------------------
// Conversion

bool JsonExtension::To(const rt::Type* type, const Json& value, rt::Object& dst) {
    // Clearing dst first means that a caller who ignores the result sees null and not a value from
    // an earlier call.
    dst = rt::Object();
    // A null value returns false without a log entry. Inside lists of value types this drops the
    // element, and inside arrays it leaves the slot at its default.
    if (value.is_null() || !type) return false;
    auto& converts = Converts();
    auto it = converts.find(type);
    if (it == converts.end()) {
        Log::Error("value:{0} type:{1} not convert to {2}", TextOf(value), GetInstanceType(value), type->FullName());
        return false;
    }
    // Converters report failure by throwing, and the exception ends here. One bad value therefore
    // costs only its own field or element, not the whole object.
    try {
        dst = it->second(value);
        return true;
    } catch (const std::exception& e) {
        Log::Error("value:" + TextOf(value) + " not convert to " + type->FullName());
        Log::Exception(e);
    }
    dst = rt::Object();
    return false;
}

bool JsonExtension::convert(const rt::Type* type, const rt::FieldInfo* fieldInfo, const Json& value, rt::Object& dst) {
    return convert(type, fieldInfo, value, dst, 0);
}

namespace {
// A plain value as it is, for fields of the universal object type.
rt::Object BoxPlain(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return rt::Object(v.get<std::string>());
        case Json::value_t::boolean: return rt::Object(v.get<bool>());
        case Json::value_t::number_integer: {
            const int64_t x = v.get<int64_t>();
            if (x >= INT32_MIN && x <= INT32_MAX) return rt::Object(int32_t(x));
            return rt::Object(x);
        }
        case Json::value_t::number_unsigned: {
            const uint64_t x = v.get<uint64_t>();
            if (x <= uint64_t(INT32_MAX)) return rt::Object(int32_t(x));
            if (x <= uint64_t(INT64_MAX)) return rt::Object(int64_t(x));
            return rt::Object(x);
        }
        case Json::value_t::number_float: return rt::Object(v.get<double>());
        default: return rt::Object();
    }
}
}  // namespace

// Picks the first rule that matches the target type, so the order of the sections matters:
// enumerations are value types and must be caught before section 6, and lists and dictionaries
// must be caught before the general class rule in 8. A true result means that dst should be
// stored, even when it is null; false means that the caller keeps what it had.
bool JsonExtension::convert(const rt::Type* type, const rt::FieldInfo* fieldInfo, const Json& value, rt::Object& dst,
                            int depth) {
    dst = rt::Object();
    if (!type) return false;
    // Only containers are stopped here, since scalars can't recurse. A number at depth 128 still
    // converts, while an object or array there is refused.
    if ((value.is_object() || value.is_array()) && depth >= MaxDepth) {
        Log::Error("json nested deeper than {0} levels, type:{1} not convert!", MaxDepth, type->FullName());
        return false;
    }
    using Help = zel::IL::Help;
    // 1. The universal object type: plain values as they are, objects by "@type".
    if (type->Kind() == rt::TypeKind::Object) {
        if (!value.is_object()) {
            if (value.is_array()) {
                // The declared type says nothing about the elements, so an array becomes a list of
                // System.Object and each element goes through this same section again. Objects
                // inside it therefore need their own "@type".
                rt::Object listObj = rt::Registry::Instance().ListOf(ObjectType())->CreateInstance();
                rt::List* l = rt::AsList(listObj);
                for (const Json& e : value) {
                    rt::Object item;
                    if (convert(type, nullptr, e, item, depth + 1)) l->Add(item);
                }
                dst = listObj;
                return true;
            }
            dst = BoxPlain(value);
            return true;
        }
        const rt::Type* named = JsonToType(value);
        if (!named || named->Kind() == rt::TypeKind::Object) {
            Log::Error("type is object not convert!");
            return false;
        }
        // From here on the named class is treated like a declared one and runs through the
        // sections below.
        type = named;
    }
    // 2. Enumerations by name or number; a failure gives the value 0.
    if (type->IsEnum()) {
        // Numbers and names take the same path through their text: 1 is looked up as "1" and "C"
        // as itself. A result of another type means that nothing matched. The fallback returns
        // true, so an unknown name overwrites the field with 0 instead of keeping its old value.
        rt::Object e = Str2Enum::To(TextOf(value), type);
        if (e.GetType() != type) e = type->EnumValue(0);
        dst = e;
        return true;
    }
    // 3. Arrays: one slot per element, a failed element stays at its default.
    if (type->IsArray()) {
        // Success with a null dst: Fill then stores null, so "arr":"s" clears the field. Section 4
        // does the same for lists.
        if (!value.is_array()) return true;
        const rt::Type* element = type->ElementType();
        auto array = rt::Array::New(element, value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            rt::Object item;
            // Positions are kept, unlike in lists: [1,"x",3] into an int array gives 1, 0, 3,
            // while a list gets 1, 3.
            if (convert(element, nullptr, value[i], item, depth + 1) && !item.IsNull()) array->Set(i, item);
        }
        dst = rt::Object(array);
        return true;
    }
    // 4. Lists: failed elements are left out.
    if (Help::isListType(type)) {
        if (!value.is_array()) return true;
        // The field is asked first and the type itself second. Nested calls pass no field, so a
        // list inside a list relies on the type alone. If neither gives an element type, every
        // element is refused and the list stays empty.
        const rt::Type* element = fieldInfo ? Help::GetElementByList(fieldInfo) : nullptr;
        if (!element) element = Help::GetElementByList(type);
        static const rt::Type* const intParam[] = {rt::TypeOf<int32_t>()};
        // A constructor taking one int is used as the capacity constructor, with the element count
        // clamped to the Int32 range. Types without one are created through Help.
        const rt::ConstructorInfo* ctor = type->GetConstructor(intParam);
        const rt::Object capacity[] = {rt::Object(int32_t(std::min<size_t>(value.size(), INT32_MAX)))};
        rt::Object listObj = ctor ? ctor->Invoke(capacity) : Help::Create(type);
        rt::List* list = rt::AsList(listObj);
        if (!list) return false;
        for (const Json& e : value) {
            rt::Object item;
            if (convert(element, nullptr, e, item, depth + 1)) list->Add(item);
        }
        dst = listObj;
        return true;
    }
    // 5. Dictionaries from objects: keys from the member names.
    if (Help::isDictionaryType(type)) {
        if (!value.is_object()) {
            Log::Error("type:" + type->FullName() + " is Dictionary but json value:" + GetInstanceType(value) +
                       " is not JSONObject!");
            return false;
        }
        const rt::Type *keyType = nullptr, *valueType = nullptr;
        Help::GetDictionaryKVType(type, fieldInfo, keyType, valueType);
        static const rt::Type* const intParam[] = {rt::TypeOf<int32_t>()};
        const rt::ConstructorInfo* ctor = type->GetConstructor(intParam);
        const rt::Object capacity[] = {rt::Object(int32_t(std::min<size_t>(value.size(), INT32_MAX)))};
        rt::Object dicObj = ctor ? ctor->Invoke(capacity) : Help::Create(type);
        rt::Dictionary* dic = rt::AsDictionary(dicObj);
        if (!dic || !keyType || !valueType) return false;
        for (const auto& [name, member] : value.items()) {
            rt::Object key, item;
            // A member name is always text, so it is wrapped as a JSON string and converted like
            // any other value: "1" becomes the key 1 for an Int32 dictionary, and "x" is logged
            // and skipped without losing the other entries.
            if (!convert(keyType, nullptr, Json(name), key, depth + 1) || key.IsNull()) {
                Log::Error("key type:" + keyType->FullName() + " not convert to " + name);
                continue;
            }
            // A null member reaches convert here, as Fill's null check covers only fields. With
            // string values it is stored as null; with numeric values it fails and the entry is
            // left out.
            if (!convert(valueType, nullptr, member, item, depth + 1)) {
                Log::Error("value type:" + valueType->FullName() + " not convert to " + GetInstanceType(member));
                continue;
            }
            dic->Set(key, item);
        }
        dst = dicObj;
        return true;
    }
    // 6. Other value types: numbers, bool, date-time, structures.
    if (type->IsValueType()) return To(type, value, dst);
    // 7. Text.
    if (type->Kind() == rt::TypeKind::String) {
        // Anything but null is accepted: an object or array given to a string field is stored as
        // its JSON text.
        if (!value.is_null()) dst = rt::Object(TextOf(value));
        return true;
    }
    // 8. Other classes from objects.
    if (value.is_object()) {
        rt::Object instance = Help::Create(type);
        if (instance.IsNull()) {
            Log::Error("type:{0} jsonType:{1}", type->FullName(), GetInstanceType(value));
            return false;
        }
        // The new instance is filled one level deeper, which is how the depth counter grows along
        // a chain of nested objects.
        Fill(value, instance, depth + 1);
        dst = instance;
        return true;
    }
    Log::Error("type:{0} jsonType:{1}", type->FullName(), GetInstanceType(value));
    // The result is true with a null dst, so a class field given a number is logged and then set
    // to null.
    return true;
}

// ---------------------------------------------------------------------------
// Filling objects

void JsonExtension::Fill(const Json& json, const rt::Object& instance, int depth) {
    // Writes matching members into an existing instance and leaves fields without a member
    // untouched. The depth is passed to convert unchanged, since convert adds the step when it
    // goes into a child.
    if (!json.is_object() || instance.IsNull() || !instance.GetType()) return;
    zel::CacheType& cache = zel::IL::Help::GetOrCreate(instance.GetType());
    for (const auto& [key, value] : json.items()) {
        // Null means "not given" at this level: {"a":null} keeps the value of a. Unknown keys and
        // static fields are passed over just as quietly.
        if (isIgnoreKey(key) || value.is_null()) continue;
        const rt::FieldInfo* field = cache.GetField(key);
        if (!field || field->IsStatic()) continue;
        // The handler sits inside the loop, so an exception from one field, including one from
        // SetValue, is logged and the remaining members are still read.
        try {
            rt::Object dst;
            if (convert(field->FieldType(), field, value, dst, depth)) field->SetValue(instance, dst);
            else
                Log::Error("field:" + key + " " + GetInstanceType(value) + " not convert to " +
                           field->FieldType()->FullName() + "!");
        } catch (const std::exception& e) {
            Log::Error("field:" + key + " " + GetInstanceType(value) + " not convert to " +
                       field->FieldType()->FullName() + "!");
            Log::Exception(e);
        }
    }
}

rt::Object JsonExtension::DeserializeObject(const Json& json, const rt::Object& instance) {
    Fill(json, instance, 0);
    return instance;
}

// Parsing and the check for an object both finish before Fill starts, so an exception from here
// means that the instance has not been written to.
rt::Object JsonExtension::DeserializeObject(const rt::Object& instance, std::string_view text) {
    const Json json = Parse(text);
    if (!json.is_object())
        throw rt::ArgumentException("json text is " + GetInstanceType(json) + ", not JSONObject");
    return DeserializeObject(json, instance);
}

rt::Object JsonExtension::DeserializeObject(const Json& json, std::string_view key, const rt::Type* type) {
    if (!json.is_object()) return {};
    auto it = json.find(key);
    if (it == json.end() || !it->is_object()) return {};
    rt::Object instance = zel::IL::Help::Create(type);
    // Starts at depth 1 because the object sits one level below json, the same count it would have
    // if reached through Fill.
    Fill(*it, instance, 1);
    return instance;
}

// The whole text is parsed before the first Add, so malformed text leaves the list unchanged.
// Existing items are kept and new ones go after them. An element that is not an object is logged
// and skipped, so the number added can be smaller than the array's length.
void JsonExtension::DeserializeList(std::string_view text, const rt::Type* elementType, rt::List& list) {
    const Json json = Parse(text);
    if (!json.is_array()) throw rt::ArgumentException("json text is " + GetInstanceType(json) + ", not JSONArray");
    for (const Json& e : json) {
        if (!e.is_object()) {
            Log::Error("type:{0} jsonType:{1}", elementType ? elementType->FullName() : "null", GetInstanceType(e));
            continue;
        }
        rt::Object instance = zel::IL::Help::Create(elementType);
        Fill(e, instance, 1);
        list.Add(instance);
    }
}

// ---------------------------------------------------------------------------
// Serializing

Json JsonExtension::SerializeObject(const rt::Object& instance) {
    Json j = Serialize(instance, 0);
    // Callers get an object in all cases: a null instance, a list or a plain value gives {}.
    // SerializeJson returns the value's own JSON form instead.
    return j.is_object() ? j : Json::object();
}

Json JsonExtension::SerializeJson(const rt::Object& value) { return Serialize(value, 0); }

// Scalars are handled before the depth check, so they are written at any depth. Containers and
// instances come after it, and each step into them adds one. No "@type" member is added, so the
// output carries field values but not class names.
Json JsonExtension::Serialize(const rt::Object& value, int depth) {
    if (value.IsNull() || !value.GetType()) return nullptr;
    const rt::Type* type = value.GetType();
    // Enumerations are written as their number, which section 2 of convert reads back through its
    // text.
    if (type->IsEnum()) return rt::EnumToInteger(value);
    if (type->Kind() == rt::TypeKind::String) return value.StringRef();
    if (type->IsPrimitive()) {
        switch (type->PrimitiveKind()) {
            case rt::Prim::Bool: return value.As<bool>();
            case rt::Prim::Char: return rt::Object(value).ToString();
            case rt::Prim::SByte: return value.As<int8_t>();
            case rt::Prim::Byte: return value.As<uint8_t>();
            case rt::Prim::Int16: return value.As<int16_t>();
            case rt::Prim::UInt16: return value.As<uint16_t>();
            case rt::Prim::Int32: return value.As<int32_t>();
            case rt::Prim::UInt32: return value.As<uint32_t>();
            case rt::Prim::Int64: return value.As<int64_t>();
            case rt::Prim::UInt64: return value.As<uint64_t>();
            case rt::Prim::Single: {
                // By the float's own shortest text, so 0.1f writes 0.1.
                double d = 0;
                const float f = value.As<float>();
                // Widening 0.1f directly would give 0.10000000149011612. Printing the float as
                // "0.1" and parsing that as a double gives a value that dumps as 0.1. Infinity and
                // NaN skip the text route and become null just below, as JSON has no form for
                // them.
                if (!std::isfinite(f) || !rt::TryParseDouble(value.ToString(), d)) d = f;
                if (!std::isfinite(d)) return nullptr;
                return d;
            }
            case rt::Prim::Double: {
                const double d = value.As<double>();
                if (!std::isfinite(d)) return nullptr;
                return d;
            }
            default: return nullptr;
        }
    }
    // Must come before the field walk, so that a date is written as text, the only form ToDateTime
    // accepts.
    if (type == rt::TypeOf<rt::DateTime>()) return value.ToString();
    // This also ends reference cycles: an object that refers to itself is written 128 times, one
    // inside the other, and the innermost reference becomes null.
    if (depth >= MaxDepth) {
        Log::Error("object nested deeper than {0} levels, type:{1} not serialized!", MaxDepth, type->FullName());
        return nullptr;
    }
    if (const rt::IList* list = rt::AsIList(value)) {
        Json a = Json::array();
        for (size_t i = 0; i < list->Count(); ++i) a.push_back(Serialize(list->Get(i), depth + 1));
        return a;
    }
    if (const rt::Dictionary* dic = rt::AsDictionary(value)) {
        Json o = Json::object();
        // JSON member names are text, so a key of 3 is written as "3". Two keys with the same text
        // would share one member, and the later entry would win.
        for (const auto& entry : dic->Entries()) o[entry.key.ToString()] = Serialize(entry.value, depth + 1);
        return o;
    }
    Json o = Json::object();
    // Members are added in the order in which the field list gives them, and the ordered JSON type
    // keeps that order in the dump.
    for (const rt::FieldInfo* field : zel::IL::Help::GetSerializeField(type))
        o[field->Name()] = Serialize(field->GetValue(value), depth + 1);
    return o;
}
