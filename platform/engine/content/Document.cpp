// Template and scene documents: JSON text <-> stored trees.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/StoredTree.h"

namespace engine::detail {

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;  // nesting of children and of values

const char* KindName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a bool";
        case Json::value_t::number_float: return "a fraction";
        default: return "a number";
    }
}

bool IntegerOf(const Json& j, int64_t lo, uint64_t hi, int64_t& out) {
    if (j.is_number_unsigned()) {
        uint64_t v = j.get<uint64_t>();
        if (v > hi) return false;
        out = static_cast<int64_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        if (v < lo || (v >= 0 && static_cast<uint64_t>(v) > hi)) return false;
        out = v;
        return true;
    }
    return false;
}

// A primitive value from JSON, boxed with its exact type.
bool Primitive(const Json& j, rt::Prim p, rt::Object& out) {
    using rt::Prim;
    int64_t v = 0;
    auto lim = [&](auto zero) {
        using T = decltype(zero);
        if (!IntegerOf(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) return false;
        out = rt::Object(static_cast<T>(v));
        return true;
    };
    switch (p) {
        case Prim::Bool:
            if (!j.is_boolean()) return false;
            out = rt::Object(j.get<bool>());
            return true;
        case Prim::Char: return lim(char16_t{});
        case Prim::SByte: return lim(int8_t{});
        case Prim::Byte: return lim(uint8_t{});
        case Prim::Int16: return lim(int16_t{});
        case Prim::UInt16: return lim(uint16_t{});
        case Prim::Int32: return lim(int32_t{});
        case Prim::UInt32: return lim(uint32_t{});
        case Prim::Int64: return lim(int64_t{});
        case Prim::UInt64:
            if (j.is_number_unsigned()) {
                out = rt::Object(static_cast<unsigned long long>(j.get<uint64_t>()));
                return true;
            }
            if (j.is_number_integer() && j.get<int64_t>() >= 0) {
                out = rt::Object(static_cast<unsigned long long>(j.get<int64_t>()));
                return true;
            }
            return false;
        case Prim::Single:
            if (!j.is_number()) return false;
            out = rt::Object(static_cast<float>(j.get<double>()));
            return true;
        case Prim::Double:
            if (!j.is_number()) return false;
            out = rt::Object(j.get<double>());
            return true;
        default: return false;
    }
}

class Reader {
public:
    Reader(std::string_view file, StoredTree& tree) : file_(file), tree_(tree) {}

    bool Read(const Json& doc) {
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
            ReportError("{0}: not a template or scene document (no \"objects\" array); nothing was loaded", file_);
            return false;
        }
        const Json& objects = doc["objects"];
        for (const Json& o : objects) Collect(o, 0);
        for (const Json& o : objects) ReadObject(o, -1, 0, "");
        if (tree_.objects.empty()) {
            ReportError("{0}: the document holds no readable object; nothing was loaded", file_);
            return false;
        }
        return true;
    }

private:
    struct Known {
        const Json* owner;
        const rt::Type* type;
    };

    // ---- first pass: every id of the document and what it names
    void Claim(const Json& node, const rt::Type* type, std::string_view what) {
        if (!node.is_object()) return;
        auto it = node.find("id");
        if (it == node.end() || it->is_null()) return;
        int64_t id = 0;
        if (!IntegerOf(*it, 1, 0x7FFFFFFF, id)) {
            // Only plain values are written out: a nested one may be deeper than the stack.
            ReportError("{0}: {1} has the id {2}, which is not a positive number; it goes without an id", file_, what,
                        it->is_primitive() ? it->dump() : std::string(KindName(*it)));
            return;
        }
        auto [pos, fresh] = ids_.try_emplace(static_cast<int32_t>(id), Known{&node, type});
        if (!fresh)
            ReportError("{0}: the id {1} is used twice; the later {2} goes without an id", file_, id, what);
    }

    void Collect(const Json& o, int depth) {
        if (!o.is_object() || depth > kMaxDepth) return;
        Claim(o, rt::TypeOf<SceneObject>(), "object");
        auto t = o.find("transform");
        if (t != o.end() && t->is_object()) {
            bool rect = t->value("rect", false) == true;
            Claim(*t, rect ? rt::TypeOf<RectTransform>() : rt::TypeOf<Transform>(), "transform");
        }
        auto comps = o.find("components");
        if (comps != o.end() && comps->is_array())
            for (const Json& c : *comps) {
                if (!c.is_object()) continue;
                auto type = c.find("type");
                if (type == c.end() || !type->is_string()) continue;
                const rt::Type* rt = TypeNamed(type->get_ref<const std::string&>());
                if (rt && FindComponentFactory(rt)) Claim(c, rt, "component");
            }
        auto kids = o.find("children");
        if (kids != o.end() && kids->is_array())
            for (const Json& k : *kids) Collect(k, depth + 1);
    }

    int32_t IdOf(const Json& node) const {
        auto it = node.find("id");
        if (it == node.end() || !it->is_number_integer()) return 0;
        int64_t id = it->get<int64_t>();
        if (id <= 0 || id > 0x7FFFFFFF) return 0;
        auto k = ids_.find(static_cast<int32_t>(id));
        return k != ids_.end() && k->second.owner == &node ? static_cast<int32_t>(id) : 0;
    }

    // ---- second pass
    void ReadObject(const Json& o, int32_t parent, int depth, const std::string& parentPath) {
        if (!o.is_object()) {
            ReportError("{0}: an entry under '{1}' is {2}, not an object; it was skipped", file_, parentPath,
                        KindName(o));
            return;
        }
        std::string name;
        if (auto n = o.find("name"); n != o.end()) {
            if (n->is_string()) name = n->get<std::string>();
            else ReportError("{0}: an object under '{1}' has a name that is not text; it is left empty", file_, parentPath);
        }
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        if (depth > kMaxDepth) {
            ReportError("{0}: '{1}' is nested deeper than {2} levels; it was skipped with its children", file_, path,
                        kMaxDepth);
            return;
        }
        int32_t index = static_cast<int32_t>(tree_.objects.size());
        {
            StoredObject& rec = tree_.objects.emplace_back();
            rec.parent = parent;
            rec.name = std::move(name);
            rec.id = IdOf(o);
        }
        auto rec = [&]() -> StoredObject& { return tree_.objects[static_cast<size_t>(index)]; };
        if (auto a = o.find("active"); a != o.end()) {
            if (a->is_boolean()) rec().active = a->get<bool>();
            else Bad(path, "active", "a bool", *a);
        }
        if (auto l = o.find("layer"); l != o.end()) {
            int64_t v = 0;
            if (IntegerOf(*l, 0, 31, v)) rec().layer = static_cast<int32_t>(v);
            else Bad(path, "layer", "a layer number 0..31", *l);
        }
        if (auto t = o.find("transform"); t != o.end()) {
            if (t->is_object()) ReadTransform(*t, rec(), path);
            else Bad(path, "transform", "an object", *t);
        }
        if (auto cs = o.find("components"); cs != o.end()) {
            if (cs->is_array()) {
                for (const Json& c : *cs) {
                    StoredComponent sc;
                    if (ReadComponent(c, sc, path)) rec().components.push_back(std::move(sc));
                }
            } else {
                Bad(path, "components", "an array", *cs);
            }
        }
        if (auto kids = o.find("children"); kids != o.end()) {
            if (kids->is_array()) {
                for (const Json& k : *kids) ReadObject(k, index, depth + 1, path);
            } else {
                Bad(path, "children", "an array", *kids);
            }
        }
    }

    void ReadTransform(const Json& t, StoredObject& rec, const std::string& path) {
        rec.transformId = IdOf(t);
        if (auto r = t.find("rect"); r != t.end()) {
            if (r->is_boolean()) rec.rect = r->get<bool>();
            else Bad(path, "transform rect", "a bool", *r);
        }
        std::string where = "transform of '" + path + "'";
        auto vec = [&](const char* key, auto& target) {
            auto it = t.find(key);
            if (it == t.end()) return;
            using V = std::remove_reference_t<decltype(target)>;
            StoredValue v;
            if (Value(*it, rt::TypeOf<V>(), where, key, 0, v) && v.kind == StoredValue::Kind::Plain)
                target = v.value.As<V>();
        };
        vec("position", rec.position);
        vec("rotation", rec.rotation);
        vec("scale", rec.scale);
        rec.rotation = rec.rotation.normalized();
        if (auto f = t.find("fields"); f != t.end()) {
            if (!rec.rect) {
                ReportError("{0}: the transform of '{1}' has fields but is no rect transform; they were skipped",
                            file_, path);
            } else if (f->is_object()) {
                Fields(*f, rt::TypeOf<RectTransform>(), rec.transformFields, where, 0);
            } else {
                Bad(path, "transform fields", "an object", *f);
            }
        }
    }

    bool ReadComponent(const Json& c, StoredComponent& sc, const std::string& path) {
        if (!c.is_object()) {
            ReportError("{0}: a component of '{1}' is {2}, not an object; it was skipped", file_, path, KindName(c));
            return false;
        }
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) {
            ReportError("{0}: a component of '{1}' names no type; it was skipped", file_, path);
            return false;
        }
        std::string typeName = type->get<std::string>();
        sc.type = TypeNamed(typeName);
        sc.make = sc.type ? FindComponentFactory(sc.type) : nullptr;
        if (!sc.make) {
            ReportError("{0}: '{1}' has a component of unknown type '{2}'; it was skipped", file_, path, typeName);
            return false;
        }
        sc.id = IdOf(c);
        if (auto e = c.find("enabled"); e != c.end()) {
            if (e->is_boolean()) sc.enabled = e->get<bool>();
            else Bad(path, typeName + " enabled", "a bool", *e);
        }
        if (auto f = c.find("fields"); f != c.end()) {
            std::string where = "component " + typeName + " of '" + path + "'";
            if (f->is_object()) Fields(*f, sc.type, sc.fields, where, 0);
            else Bad(path, typeName + " fields", "an object", *f);
        }
        return true;
    }

    // Fields found in `j` by name; unknown names are left alone.
    void Fields(const Json& j, const rt::Type* type, StoredFieldList& out, const std::string& where, int depth) {
        for (const rt::FieldInfo* f : StoredFields(type)) {
            auto it = j.find(f->Name());
            if (it == j.end()) continue;
            StoredValue v;
            if (Value(*it, f->FieldType(), where, f->Name(), depth, v)) out.emplace_back(f, std::move(v));
        }
    }

    bool Value(const Json& j, const rt::Type* t, const std::string& where, std::string_view field, int depth,
               StoredValue& out) {
        auto wrong = [&](const char* expected) {
            ReportError("{0}: {1}: field '{2}' expects {3} ({4}) but holds {5}; it was skipped", file_, where, field,
                        expected, t->FullName(), KindName(j));
            return false;
        };
        if (depth > kMaxDepth) {
            ReportError("{0}: {1}: field '{2}' is nested too deeply; it was skipped", file_, where, field);
            return false;
        }
        switch (t->Kind()) {
            case rt::TypeKind::Primitive:
                out.kind = StoredValue::Kind::Plain;
                if (!Primitive(j, t->PrimitiveKind(), out.value))
                    return wrong(t->PrimitiveKind() == rt::Prim::Bool ? "a bool" : "a number in range");
                return true;
            case rt::TypeKind::String:
                if (j.is_null()) return true;
                if (!j.is_string()) return wrong("a string");
                out.kind = StoredValue::Kind::Plain;
                out.value = rt::Object(j.get<std::string>());
                return true;
            case rt::TypeKind::Enum: {
                int64_t v = 0;
                if (!IntegerOf(j, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(), v))
                    return wrong("an enum value");
                out.kind = StoredValue::Kind::Plain;
                out.value = t->EnumValue(v);
                return true;
            }
            case rt::TypeKind::Array:
                return Sequence(j, t, t->ElementType(), where, field, depth, out) || (j.is_array() ? false : wrong("an array"));
            default: break;
        }
        if (IsEngineObjectType(t)) {
            if (j.is_null()) return true;
            int64_t id = 0;
            auto ref = j.is_object() ? j.find("ref") : j.end();
            if (!j.is_object() || ref == j.end() || !IntegerOf(*ref, 0, 0x7FFFFFFF, id))
                return wrong("a reference {\"ref\": id}");
            if (id == 0) return true;
            auto k = ids_.find(static_cast<int32_t>(id));
            if (k == ids_.end()) {
                ReportError("{0}: {1}: field '{2}' refers to the id {3}, which is not in the document; it is left empty",
                            file_, where, field, id);
                return true;
            }
            if (!k->second.type || !t->IsAssignableFrom(k->second.type)) {
                ReportError("{0}: {1}: field '{2}' refers to the id {3}, a {4}, where a {5} is needed; it is left empty",
                            file_, where, field, id, k->second.type ? k->second.type->FullName() : "?", t->FullName());
                return true;
            }
            out.kind = StoredValue::Kind::Local;
            out.local = static_cast<int32_t>(id);
            return true;
        }
        if (const rt::Type* element = ListElementType(t))
            return Sequence(j, t, element, where, field, depth, out) || (j.is_array() ? false : wrong("an array"));
        if (t->Kind() == rt::TypeKind::Struct || t->Kind() == rt::TypeKind::Class) {
            if (j.is_null() && t->Kind() == rt::TypeKind::Class) return true;
            if (!j.is_object()) return wrong("an object");
            out.type = t;
            std::string inner = where + "." + std::string(field);
            Fields(j, t, out.fields, inner, depth + 1);
            if (t->Kind() == rt::TypeKind::Struct && !NeedsRestore(t)) {
                // No references inside: made once, copied as a value.
                rt::Object value = t->CreateInstance();
                for (auto& [f, v] : out.fields) {
                    try {
                        f->SetValue(value, v.value);
                    } catch (...) {
                        ReportException(std::current_exception());
                    }
                }
                out.fields.clear();
                out.kind = StoredValue::Kind::Plain;
                out.value = std::move(value);
            } else {
                out.kind = StoredValue::Kind::Composite;
            }
            return true;
        }
        return wrong("a storable value");
    }

    bool Sequence(const Json& j, const rt::Type* t, const rt::Type* element, const std::string& where,
                  std::string_view field, int depth, StoredValue& out) {
        if (j.is_null()) return true;
        if (!j.is_array() || !element) return false;
        out.kind = StoredValue::Kind::Sequence;
        out.type = t;
        out.items.reserve(j.size());
        std::string inner = std::string(field) + "[]";
        for (const Json& e : j) {
            StoredValue v;
            if (!Value(e, element, where, inner, depth + 1, v)) {
                v = StoredValue();
                if (element->IsValueType()) {
                    v.kind = StoredValue::Kind::Plain;
                    v.value = element->Default();
                }
            }
            out.items.push_back(std::move(v));
        }
        return true;
    }

    void Bad(const std::string& path, std::string_view key, const char* expected, const Json& j) {
        ReportError("{0}: '{1}': \"{2}\" should be {3} but is {4}; it was skipped", file_, path, key, expected,
                    KindName(j));
    }

    // Component types by name, looked up once per document.
    const rt::Type* TypeNamed(const std::string& name) {
        auto it = types_.find(name);
        if (it != types_.end()) return it->second;
        const rt::Type* t = rt::Registry::Instance().FindType(name);
        types_.emplace(name, t);
        return t;
    }

    std::string_view file_;
    StoredTree& tree_;
    std::unordered_map<int32_t, Known> ids_;
    std::unordered_map<std::string, const rt::Type*> types_;
};

// ---- writing ------------------------------------------------------------------------

Json PlainJson(const rt::Object& v, int depth);

Json FieldsJson(const rt::Object& self, const rt::Type* t, int depth) {
    Json out = Json::object();
    for (const rt::FieldInfo* f : StoredFields(t)) out[f->Name()] = PlainJson(f->GetValue(self), depth + 1);
    return out;
}

Json PlainJson(const rt::Object& v, int depth) {
    if (v.IsNull() || depth > kMaxDepth) return nullptr;
    const rt::Type* t = v.GetType();
    switch (t->Kind()) {
        case rt::TypeKind::Primitive:
            switch (t->PrimitiveKind()) {
                case rt::Prim::Bool: return v.As<bool>();
                case rt::Prim::Single: return static_cast<double>(v.As<float>());
                case rt::Prim::Double: return v.As<double>();
                case rt::Prim::UInt64: return static_cast<uint64_t>(v.As<unsigned long long>());
                case rt::Prim::Char: return static_cast<int64_t>(v.As<char16_t>());
                case rt::Prim::SByte: return static_cast<int64_t>(v.As<int8_t>());
                case rt::Prim::Byte: return static_cast<int64_t>(v.As<uint8_t>());
                case rt::Prim::Int16: return static_cast<int64_t>(v.As<int16_t>());
                case rt::Prim::UInt16: return static_cast<int64_t>(v.As<uint16_t>());
                case rt::Prim::Int32: return static_cast<int64_t>(v.As<int32_t>());
                case rt::Prim::UInt32: return static_cast<int64_t>(v.As<uint32_t>());
                case rt::Prim::Int64: return static_cast<int64_t>(v.As<long long>());
                default: return nullptr;
            }
        case rt::TypeKind::String: return v.StringRef();
        case rt::TypeKind::Enum: return v.RawInt();
        default: return FieldsJson(v, t, depth);
    }
}

Json ValueJson(const StoredValue& v, int depth) {
    switch (v.kind) {
        case StoredValue::Kind::Null:
        case StoredValue::Kind::Outside: return nullptr;
        case StoredValue::Kind::Plain: return PlainJson(v.value, depth);
        case StoredValue::Kind::Local: return Json{{"ref", v.local}};
        case StoredValue::Kind::Sequence: {
            Json a = Json::array();
            for (const StoredValue& item : v.items) a.push_back(ValueJson(item, depth + 1));
            return a;
        }
        case StoredValue::Kind::Composite: {
            Json o = Json::object();
            for (const auto& [f, fv] : v.fields) o[f->Name()] = ValueJson(fv, depth + 1);
            return o;
        }
    }
    return nullptr;
}

Json FieldListJson(const StoredFieldList& fields) {
    Json o = Json::object();
    for (const auto& [f, v] : fields) o[f->Name()] = ValueJson(v, 0);
    return o;
}

Json Vec(Vector3 v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

}  // namespace

bool ReadDocument(std::string_view text, std::string_view file, StoredTree& out) {
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        ReportError("{0}: not a valid document ({1}); nothing was loaded", file, e.what());
        return false;
    }
    Reader reader(file, out);
    return reader.Read(doc);
}

std::string WriteDocument(const StoredTree& tree) {
    std::vector<Json> made(tree.objects.size());
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        const StoredObject& rec = tree.objects[i];
        Json o = {{"name", rec.name}, {"active", rec.active}, {"layer", rec.layer}};
        if (rec.id) o["id"] = rec.id;
        Json t = {{"position", Vec(rec.position)},
                  {"rotation", {{"x", rec.rotation.x}, {"y", rec.rotation.y}, {"z", rec.rotation.z}, {"w", rec.rotation.w}}},
                  {"scale", Vec(rec.scale)}};
        if (rec.transformId) t["id"] = rec.transformId;
        if (rec.rect) {
            t["rect"] = true;
            t["fields"] = FieldListJson(rec.transformFields);
        }
        o["transform"] = std::move(t);
        Json comps = Json::array();
        for (const StoredComponent& c : rec.components) {
            // Classes that cannot be made by name have no place in documents.
            if (!c.type || !FindComponentFactory(c.type)) continue;
            Json cj = {{"type", c.type->FullName()}, {"enabled", c.enabled}, {"fields", FieldListJson(c.fields)}};
            if (c.id) cj["id"] = c.id;
            comps.push_back(std::move(cj));
        }
        o["components"] = std::move(comps);
        o["children"] = Json::array();
        made[i] = std::move(o);
    }
    // Children into their parents, deepest first (parents come before children).
    Json roots = Json::array();
    std::vector<std::vector<size_t>> kids(tree.objects.size());
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        int32_t p = tree.objects[i].parent;
        if (p >= 0 && static_cast<size_t>(p) < i) kids[static_cast<size_t>(p)].push_back(i);
    }
    for (size_t i = tree.objects.size(); i-- > 0;)
        for (size_t k : kids[i]) made[i]["children"].push_back(std::move(made[k]));
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        int32_t p = tree.objects[i].parent;
        if (p < 0 || static_cast<size_t>(p) >= i) roots.push_back(std::move(made[i]));
    }
    return Json{{"objects", std::move(roots)}}.dump();
}

}  // namespace engine::detail
