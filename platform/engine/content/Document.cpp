// Template and scene documents: JSON text <-> stored trees.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/content/AssetResolver.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/LoadErrors.h"
#include "engine/objects/RectTransform.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/StoredTree.h"

namespace engine::detail {

namespace {

using Json = nlohmann::json;

// Both kinds of nesting start at 0 and are tested with a greater-than, so levels 0 to 64 pass and
// 65 is refused. Value nesting starts again at 0 for each component's fields and does not add to
// the depth of the object that holds them. The limit bounds the recursion of the reader and of
// PlainJson.
constexpr int kMaxDepth = 64;  // nesting of children and of values

// Words for error messages. The kind is named instead of the value, so a large or deeply nested
// value is never written into a message. Signed and unsigned whole numbers both reach the default
// case.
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

// Takes whole numbers only: 3.0 is stored as a fraction and refused. The unsigned test comes first
// because is_number_integer is true for unsigned numbers too. A value above the int64 maximum,
// possible when hi allows it, keeps its bits in out: 18446744073709551615 becomes -1. On failure
// out is not written.
bool IntegerOf(const Json& j, int64_t lo, uint64_t hi, int64_t& out) {
    if (j.is_number_unsigned()) {
        uint64_t v = j.get<uint64_t>();
        if (v > hi) return false;
        out = static_cast<int64_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        // The sign is tested before the cast, because a negative number cast to unsigned would
        // become huge and fail against hi even when it lies in range.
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
    // The limits come from the target type itself, so nothing is cut off by the cast: for Byte,
    // 255 passes while 256 and -1 are refused. The cast back to T matters because the box records
    // the exact type, and a later As of that type relies on it.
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
        // Read apart from the other integers so that the upper half of the range is taken directly
        // as unsigned instead of passing through the signed v. The second test accepts a
        // non-negative number that the JSON value holds as signed.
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
        // Whole numbers are accepted as well, so 3 is as good as 3.0 for a float field. The value
        // is narrowed to float here.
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

// Reads a parsed document in two passes: the first notes each id with its node and type, the
// second fills the tree and checks references against those notes. Known holds pointers into the
// JSON, so the document must stay in place and unchanged while the reader is used. The tree
// belongs to the caller and must outlive the reader too.
class Reader {
public:
    Reader(std::string_view file, StoredTree& tree) : errors_(file), tree_(tree) {}

    bool Read(const Json& doc) {
        auto objects = doc.is_object() ? doc.find("objects") : doc.end();
        if (!doc.is_object() || objects == doc.end() || !objects->is_array()) {
            ReportError("{0}: not a template or scene document (no \"objects\" array); nothing was loaded", file());
            return false;
        }
        // The ids of all roots are gathered before any root is read, so a reference can point
        // forward to an object that comes later. With a guard for each root, a throw in one still
        // lets the ids of the next be gathered.
        for (const Json& o : *objects) Guard("", [&] { Collect(o, 0, ""); });
        for (const Json& o : *objects) ReadObject(o, -1, 0, "");
        // True for an empty array and also when no entry was an object, since ReadObject adds no
        // record for such entries.
        if (tree_.objects.empty()) {
            errors_.Flush();
            ReportError("{0}: the document holds no readable object; nothing was loaded", file());
            return false;
        }
        return true;
    }

    // The fields of one object that stands alone (a data asset).
    void ReadFields(const Json& j, const rt::Type* type, StoredFieldList& out) {
        if (!j.is_object()) {
            ReportError("{0}: the fields are not a JSON object", file());
            return;
        }
        // The first pass does not run for a field list, so ids_ is empty: a value such as {"ref":
        // 5} is reported as not in the document and left empty, while {"asset": path} works as
        // usual. The type's name takes the place of the component in messages.
        Fields(j, type, out, type->FullName(), 0);
    }

    // Anything a read throws (a value of a type the checks missed, memory)
    // becomes one error line; the part being read is skipped, the rest loads.
    template <class F>
    bool Guard(const std::string& where, F&& f) {
        // The result tells only whether f ran to its end; errors that f reported itself still
        // count as true. What f stored before a throw stays stored, so callers that must not keep
        // half a result build it aside, as ReadObject does for components.
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            errors_.Error("", "{0}: reading '{1}' failed ({2}); that part was skipped", where, std::string(e.what()));
        } catch (...) {
            errors_.Error("", "{0}: reading '{1}' failed; that part was skipped", where);
        }
        return false;
    }

private:
    // The node that holds an id, known by its address, and the type that references to the id are
    // checked against.
    struct Known {
        const Json* owner;
        const rt::Type* type;
    };

    const std::string& file() const { return errors_.file(); }
    // Gives paths for messages: "Door" and "Handle" become "Door/Handle". An empty parent adds no
    // slash, so the child of an unnamed root shows as its own name.
    static std::string Join(const std::string& parent, const std::string& name) {
        return parent.empty() ? name : parent + "/" + name;
    }
    // A name of the wrong kind gives an empty text without a message here, since ReadObject
    // reports it in the second pass and it would otherwise be reported twice.
    static std::string NameOf(const Json& o) {
        auto n = o.find("name");
        return n != o.end() && n->is_string() ? n->get<std::string>() : std::string();
    }
    static bool IsTrue(const Json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_boolean() && it->get<bool>();
    }

    // ---- first pass: every id of the document and what it names
    void Claim(const Json& node, const rt::Type* type, std::string_view what) {
        // A missing or null id is normal: the node is simply one that nothing can refer to.
        auto it = node.find("id");
        if (it == node.end() || it->is_null()) return;
        int64_t id = 0;
        if (!IntegerOf(*it, 1, 0x7FFFFFFF, id)) {
            // Only plain values are written out: a nested one may be deeper than the stack.
            errors_.Error(what, "{0}: {1} has the id {2}, which is not a positive number; it goes without an id",
                          std::string(what), it->is_primitive() ? it->dump() : std::string(KindName(*it)));
            return;
        }
        // The first claim wins, because try_emplace leaves an existing entry alone. If two objects
        // carry the id 7, references to 7 mean the earlier one, and IdOf gives 0 for the later.
        auto [pos, fresh] = ids_.try_emplace(static_cast<int32_t>(id), Known{&node, type});
        if (!fresh)
            errors_.Error(what, "{0}: the id {1} is used twice; the later {2} goes without an id", id,
                          std::string(what));
    }

    void Collect(const Json& o, int depth, const std::string& parentPath) {
        // Silent, because ReadObject reports both cases. The depth test must stay the same as
        // there: an id claimed for an object that is then skipped would make references to it look
        // valid.
        if (!o.is_object() || depth > kMaxDepth) return;
        std::string path = Join(parentPath, NameOf(o));
        // Objects, transforms and components share one set of ids. The order of the claims decides
        // who keeps a repeated id: the object before its transform, then its components, then its
        // children.
        Claim(o, rt::TypeOf<SceneObject>(), "object");
        auto t = o.find("transform");
        // The type noted depends on the rect flag, so a field that needs a RectTransform is not
        // satisfied by the id of a plain transform.
        if (t != o.end() && t->is_object())
            Claim(*t, IsTrue(*t, "rect") ? rt::TypeOf<RectTransform>() : rt::TypeOf<Transform>(), "transform");
        auto comps = o.find("components");
        if (comps != o.end() && comps->is_array())
            for (const Json& c : *comps) {
                if (!c.is_object()) continue;
                auto type = c.find("type");
                if (type == c.end() || !type->is_string()) continue;
                const std::string& typeName = type->get_ref<const std::string&>();
                const rt::Type* rt = TypeNamed(typeName);
                // The same two conditions as in ReadComponent, so an id is claimed only for a
                // component whose type the second pass will accept.
                if (rt && FindComponentFactory(rt)) {
                    Claim(c, rt, "component");
                } else if (auto id = c.find("id"); id != c.end()) {
                    // References to it can then name what was skipped.
                    int64_t v = 0;
                    if (IntegerOf(*id, 1, 0x7FFFFFFF, v))
                        skipped_.try_emplace(static_cast<int32_t>(v),
                                             "the component of unknown type '" + typeName + "' of '" + path + "'");
                }
            }
        auto kids = o.find("children");
        if (kids != o.end() && kids->is_array())
            for (const Json& k : *kids) Collect(k, depth + 1, path);
    }

    // Gives the id a node really owns, or 0 for none. Ownership is compared by address, so the
    // node passed must be the very one Claim saw, not a copy. A duplicate finds its number in ids_
    // under another owner and gets 0.
    int32_t IdOf(const Json& node) const {
        auto it = node.find("id");
        if (it == node.end() || !it->is_number_integer()) return 0;
        int64_t id = 0;
        if (!IntegerOf(*it, 1, 0x7FFFFFFF, id)) return 0;
        auto k = ids_.find(static_cast<int32_t>(id));
        return k != ids_.end() && k->second.owner == &node ? static_cast<int32_t>(id) : 0;
    }

    // ---- second pass
    void ReadObject(const Json& o, int32_t parent, int depth, const std::string& parentPath) {
        if (!o.is_object()) {
            errors_.Error(KindName(o), "{0}: an entry under '{1}' is {2}, not an object; it was skipped", parentPath,
                          KindName(o));
            return;
        }
        std::string name;
        if (auto n = o.find("name"); n != o.end()) {
            if (n->is_string()) name = n->get<std::string>();
            else errors_.Error("", "{0}: an object under '{1}' has a name that is not text; it is left empty", parentPath);
        }
        std::string path = Join(parentPath, name);
        if (depth > kMaxDepth) {
            errors_.Error("", "{0}: '{1}' is nested deeper than {2} levels; it was skipped with its children", path,
                          kMaxDepth);
            return;
        }
        // Taken before the record is added, so it is the record's own position. Parents are added
        // before their children, which makes a parent's index always the smaller one: A with child
        // B, followed by C, gives indexes 0, 1, 2 and parents -1, 0, -1.
        int32_t index = static_cast<int32_t>(tree_.objects.size());
        {
            StoredObject& rec = tree_.objects.emplace_back();
            rec.parent = parent;
            rec.name = std::move(name);
            rec.id = IdOf(o);
        }
        // Looks the record up by index at each use. Reading children appends to the same vector,
        // which may move the records, so a reference kept across that would dangle.
        auto rec = [&]() -> StoredObject& { return tree_.objects[static_cast<size_t>(index)]; };
        // A value of the wrong kind is reported and the record keeps what it had. A throw gives up
        // the rest of these three settings, but the transform, components and children are still
        // read.
        Guard(path, [&] {
            if (auto a = o.find("active"); a != o.end()) {
                if (a->is_boolean()) rec().active = a->get<bool>();
                else Bad(path, "active", "a bool", *a);
            }
            if (auto l = o.find("layer"); l != o.end()) {
                int64_t v = 0;
                // Both ends are included: 0 and 31 pass, 32 and -1 are refused.
                if (IntegerOf(*l, 0, 31, v)) rec().layer = static_cast<int32_t>(v);
                else Bad(path, "layer", "a layer number 0..31", *l);
            }
            if (auto g = o.find("tag"); g != o.end()) {
                if (g->is_string()) rec().tag = g->get<std::string>();
                else Bad(path, "tag", "a text", *g);
            }
        });
        if (auto t = o.find("transform"); t != o.end()) {
            if (t->is_object()) Guard(path + " transform", [&] { ReadTransform(*t, rec(), path); });
            else Bad(path, "transform", "an object", *t);
        }
        if (auto cs = o.find("components"); cs != o.end()) {
            if (cs->is_array()) {
                for (const Json& c : *cs) {
                    // Built aside and added only on success. If ReadComponent throws, ok is never
                    // assigned and stays false, so a half-read component does not reach the tree.
                    StoredComponent sc;
                    bool ok = false;
                    Guard(path + " component", [&] { ok = ReadComponent(c, sc, path); });
                    if (ok) rec().components.push_back(std::move(sc));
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
        // Must come before the fields below, which are accepted only when the record is already
        // marked as a rect transform.
        if (auto r = t.find("rect"); r != t.end()) {
            if (r->is_boolean()) rec.rect = r->get<bool>();
            else Bad(path, "transform rect", "a bool", *r);
        }
        std::string where = "transform of '" + path + "'";
        // Reads one vector through Value with the type of the target. If the key is missing or the
        // value is refused, the target keeps what the record had. Otherwise it is replaced as a
        // whole: with {"x": 2} the other coordinates come from a newly made value of the type, not
        // from the record.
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
        // Runs whether or not the document gave a rotation. It brings hand-written or rounded
        // numbers back to unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1).
        rec.rotation = rec.rotation.normalized();
        if (auto f = t.find("fields"); f != t.end()) {
            if (!rec.rect) {
                errors_.Error("", "{0}: the transform of '{1}' has fields but is no rect transform; they were skipped",
                              path);
            } else if (f->is_object()) {
                Fields(*f, rt::TypeOf<RectTransform>(), rec.transformFields, where, 0);
            } else {
                Bad(path, "transform fields", "an object", *f);
            }
        }
    }

    // False means the component is dropped, which is decided before its settings are read. From
    // the id onward problems are only reported, so a component with a bad enabled flag or bad
    // fields is still kept.
    bool ReadComponent(const Json& c, StoredComponent& sc, const std::string& path) {
        if (!c.is_object()) {
            errors_.Error(KindName(c), "{0}: a component of '{1}' is {2}, not an object; it was skipped", path,
                          KindName(c));
            return false;
        }
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) {
            errors_.Error("", "{0}: a component of '{1}' names no type; it was skipped", path);
            return false;
        }
        std::string typeName = type->get<std::string>();
        sc.type = TypeNamed(typeName);
        // One null covers both cases, a name with no type and a type with no factory, so a single
        // test below is enough.
        sc.make = sc.type ? FindComponentFactory(sc.type) : nullptr;
        if (!sc.make) {
            errors_.Error(typeName, "{0}: '{1}' has a component of unknown type '{2}'; it was skipped", path, typeName);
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
        // Goes through the stored fields of the type, not the keys of the JSON, so out follows the
        // order of the type whatever the order in the text. A field the document does not mention
        // gets no entry in out at all.
        for (const rt::FieldInfo* f : StoredFields(type)) {
            auto it = j.find(f->Name());
            if (it == j.end()) continue;
            // Caught for each field, so one that throws is lost alone and its neighbours are still
            // read.
            try {
                StoredValue v;
                if (Value(*it, f->FieldType(), where, f->Name(), depth, v)) out.emplace_back(f, std::move(v));
            } catch (const std::exception& e) {
                errors_.Error(where, "{0}: {1}: field '{2}' could not be read ({3}); it was skipped", where, f->Name(),
                              std::string(e.what()));
            }
        }
    }

    // Turns one JSON value into a stored value, led by the type of the field. True with out
    // untouched means an accepted null, and the field is then listed as empty. False means the
    // value was refused, and Fields leaves the field out. Nested structs, classes and sequences
    // come back here with depth one higher.
    bool Value(const Json& j, const rt::Type* t, const std::string& where, std::string_view field, int depth,
               StoredValue& out) {
        // Returns false after reporting, so a refusal can be written as one return statement.
        auto wrong = [&](const char* expected) {
            errors_.Error(std::string(field) + "\x1f" + t->FullName(),
                          "{0}: {1}: field '{2}' expects {3} ({4}) but holds {5}; it was skipped", where,
                          std::string(field), expected, t->FullName(), KindName(j));
            return false;
        };
        // Tested before anything is looked at, so the recursion through fields and elements ends
        // here.
        if (depth > kMaxDepth) {
            errors_.Error("", "{0}: {1}: field '{2}' is nested too deeply; it was skipped", where, std::string(field));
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
            // Any 64-bit whole number is accepted; whether it matches a member of the enum is not
            // checked at this point.
            case rt::TypeKind::Enum: {
                int64_t v = 0;
                if (!IntegerOf(j, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(), v))
                    return wrong("an enum value");
                out.kind = StoredValue::Kind::Plain;
                out.value = t->EnumValue(v);
                return true;
            }
            case rt::TypeKind::Array:
                // Sequence gives no message about the value as a whole, so the wrong kind is
                // reported here. Bad elements inside an array do not make it fail; they are
                // replaced in place.
                return Sequence(j, t, t->ElementType(), where, field, depth, out) || (j.is_array() ? false : wrong("an array"));
            default: break;
        }
        // Must come before the struct and class branch, which would take {"ref": 5} for an inline
        // object and look for fields in it.
        if (IsEngineObjectType(t)) return Reference(j, t, where, field, out) || wrong("a reference {\"ref\": id} or {\"asset\": path}");
        if (const rt::Type* element = ListElementType(t))
            return Sequence(j, t, element, where, field, depth, out) || (j.is_array() ? false : wrong("an array"));
        if (t->Kind() == rt::TypeKind::Struct || t->Kind() == rt::TypeKind::Class) {
            // A class value may be null, while a struct has no null and is reported as needing an
            // object.
            if (j.is_null() && t->Kind() == rt::TypeKind::Class) return true;
            if (!j.is_object()) return wrong("an object");
            out.type = t;
            std::string inner = where + "." + std::string(field);
            Fields(j, t, out.fields, inner, depth + 1);
            // A struct that needs no restoring is folded into one boxed value. Inner structs of
            // the same sort were folded already while Fields ran, so the work goes from the inside
            // out. Classes, and structs that do need restoring, keep their list of fields as a
            // composite.
            if (t->Kind() == rt::TypeKind::Struct && !NeedsRestore(t)) {
                // No references inside: made once, copied as a value.
                rt::Object value = t->CreateInstance();
                for (auto& [f, v] : out.fields) {
                    try {
                        f->SetValue(value, v.value);
                    } catch (const std::exception& e) {
                        errors_.Error(inner, "{0}: {1}: field '{2}' could not be set ({3}); it keeps its default",
                                      inner, f->Name(), std::string(e.what()));
                    }
                }
                // The boxed value now holds them, and a plain value is read from value alone.
                out.fields.clear();
                out.kind = StoredValue::Kind::Plain;
                out.value = std::move(value);
            } else {
                out.kind = StoredValue::Kind::Composite;
                // This only reports; the stored listeners stay as they were read, whatever the
                // check finds.
                if (const EventTypeInfo* event = FindEventType(t)) CheckListeners(out, event, where, field);
            }
            return true;
        }
        return wrong("a storable value");
    }

    // An engine object: null, {"ref": id} inside the document or {"asset": path}
    // outside it. False when the value has neither form.
    bool Reference(const Json& j, const rt::Type* t, const std::string& where, std::string_view field,
                   StoredValue& out) {
        if (j.is_null()) return true;
        if (!j.is_object()) return false;
        // Looked for first, so an object with both keys counts as an asset reference and its ref
        // is ignored.
        if (auto a = j.find("asset"); a != j.end()) {
            if (!a->is_string()) return false;
            return Asset(a->get<std::string>(), t, where, field, out);
        }
        int64_t id = 0;
        auto ref = j.find("ref");
        if (ref == j.end() || !IntegerOf(*ref, 0, 0x7FFFFFFF, id)) return false;
        // The id 0 stands for no object and is accepted without a message.
        if (id == 0) return true;
        auto k = ids_.find(static_cast<int32_t>(id));
        // The reference has a valid form but leads nowhere. The result is still true, so the field
        // is stored as empty; false would make Value report it a second time as malformed and
        // leave it out.
        if (k == ids_.end()) {
            // If the id belonged to a component of unknown type, the message says so, which points
            // to the real cause instead of a missing id.
            auto s = skipped_.find(static_cast<int32_t>(id));
            if (s != skipped_.end())
                errors_.Error(std::string(field) + "\x1f" + s->second,
                              "{0}: {1}: field '{2}' refers to the id {3}, {4}, which was skipped; it is left empty",
                              where, std::string(field), id, s->second);
            else
                errors_.Error(field, "{0}: {1}: field '{2}' refers to the id {3}, which is not in the document; it is left empty",
                              where, std::string(field), id);
            return true;
        }
        // The type comes from the first pass, so this works even if the target has not been read
        // yet.
        if (!k->second.type || !t->IsAssignableFrom(k->second.type)) {
            errors_.Error(field, "{0}: {1}: field '{2}' refers to the id {3}, a {4}, where a {5} is needed; it is left empty",
                          where, std::string(field), id, k->second.type ? k->second.type->FullName() : "?",
                          t->FullName());
            return true;
        }
        // Only the number is kept, since no object exists at this stage; ids_ has already
        // confirmed that it names something.
        out.kind = StoredValue::Kind::Local;
        out.local = static_cast<int32_t>(id);
        return true;
    }

    bool Asset(std::string path, const rt::Type* t, const std::string& where, std::string_view field,
               StoredValue& out) {
        // This may load the asset at once and returns null both when there is none and when the
        // resolver throws, so the two look the same here.
        Object* asset = ResolveAsset(path, t);
        if (!asset) {
            errors_.Error(field, "{0}: {1}: field '{2}' refers to the asset '{3}', which was not found; it is left empty",
                          where, std::string(field), path);
        } else if (const rt::Type* at = asset->RuntimeType(); !at || !t->IsAssignableFrom(at)) {
            errors_.Error(field, "{0}: {1}: field '{2}' refers to the asset '{3}', a {4}, where a {5} is needed; it is left empty",
                          where, std::string(field), path, at ? at->FullName() : "?", t->FullName());
            // An asset of the wrong type is treated as absent from here on: its path is kept, but
            // no object is boxed.
            asset = nullptr;
        }
        // The path is kept either way, so the document is written back as it came.
        out.kind = StoredValue::Kind::Asset;
        out.asset = std::move(path);
        // Left empty when nothing usable was found, which is how TypeOfReference later sees that
        // the type is unknown.
        if (asset) out.value = Box(asset);
        return true;
    }

    // Stored listeners of an event: each must name a method its target has.
    void CheckListeners(const StoredValue& ev, const EventTypeInfo* event, const std::string& where,
                        std::string_view field) {
        // The listeners are looked up by field name in the tree just read, not on a live event. If
        // the list is absent, null or not a sequence there is nothing to check.
        const StoredValue* calls = FieldValue(ev, "persistentCalls");
        if (!calls || calls->kind != StoredValue::Kind::Sequence) return;
        const rt::Type* argument = event->argument ? event->argument() : nullptr;
        for (const StoredValue& call : calls->items) {
            const rt::Type* target = TypeOfReference(FieldValue(call, "target"));
            if (!target) continue;  // no target: never called, nothing to name
            // Stays empty when the name is missing or null, and the search below is then made with
            // an empty name.
            std::string method;
            if (const StoredValue* m = FieldValue(call, "methodName"); m && m->kind == StoredValue::Kind::Plain)
                method = m->value.StringRef();
            // Used when the stored call gives no mode, so the method is then matched against the
            // event's own argument.
            auto mode = PersistentListenerMode::EventDefined;
            if (const StoredValue* m = FieldValue(call, "mode"); m && m->kind == StoredValue::Kind::Plain)
                mode = static_cast<PersistentListenerMode>(m->value.RawInt());
            if (FindListenerMethod(target, method, mode, argument, TypeOfReference(FieldValue(call, "objectArgument"))))
                continue;
            errors_.Error(std::string(field) + "\x1f" + method,
                          "{0}: {1}: field '{2}' has a listener calling '{3}{4}' on {5}, which has no such method; it "
                          "will not be called",
                          where, std::string(field), method, ListenerParameters(mode, argument), target->FullName());
        }
    }

    // Gives null for anything that is not a composite, so callers can ask without testing the kind
    // first. The pointer leads into v and holds only as long as its fields are not changed.
    static const StoredValue* FieldValue(const StoredValue& v, std::string_view name) {
        if (v.kind != StoredValue::Kind::Composite) return nullptr;
        for (const auto& [f, fv] : v.fields)
            if (f->Name() == name) return &fv;
        return nullptr;
    }
    // The type a reference would lead to: for a local one the type noted in the first pass, for an
    // asset that of the loaded object. Null for an empty reference, an unknown id or an asset that
    // was not found.
    const rt::Type* TypeOfReference(const StoredValue* v) const {
        if (!v) return nullptr;
        if (v->kind == StoredValue::Kind::Local) {
            auto k = ids_.find(v->local);
            return k == ids_.end() ? nullptr : k->second.type;
        }
        if (v->kind == StoredValue::Kind::Asset)
            if (Object* o = UnboxObject(v->value)) return o->RuntimeType();
        return nullptr;
    }

    // Null is accepted and leaves out untouched; anything else that is not an array is refused.
    // Elements count one level deeper than the sequence, so arrays within arrays reach the depth
    // limit as well.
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
            // A refused element keeps its place so that those after it keep their positions: ["x",
            // 3] read as integers gives the default and then 3.
            if (!Value(e, element, where, inner, depth + 1, v)) {
                // Reset because a failed read may have left traces; the primitive case, for one,
                // sets the kind to Plain before it looks at the value. Value types then get their
                // default, and other elements stay empty.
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
        errors_.Error(key, "{0}: '{1}': \"{2}\" should be {3} but is {4}; it was skipped", path, std::string(key),
                      expected, KindName(j));
    }

    // Component types by name, looked up once per document.
    const rt::Type* TypeNamed(const std::string& name) {
        // A failed search is stored too, as null, so an unknown name used by many components is
        // looked up in the registry once. Both passes share the table.
        auto it = types_.find(name);
        if (it != types_.end()) return it->second;
        const rt::Type* t = rt::Registry::Instance().FindType(name);
        types_.emplace(name, t);
        return t;
    }

    LoadErrors errors_;
    StoredTree& tree_;
    std::unordered_map<int32_t, Known> ids_;
    std::unordered_map<int32_t, std::string> skipped_;  // ids of components left out, and what they were
    std::unordered_map<std::string, const rt::Type*> types_;
};

// ---- writing ------------------------------------------------------------------------

Json PlainJson(const rt::Object& v, int depth);

// Writes the same set of fields that the reader goes through, so what is written here can be found
// again by name.
Json FieldsJson(const rt::Object& self, const rt::Type* t, int depth) {
    Json out = Json::object();
    for (const rt::FieldInfo* f : StoredFields(t)) out[f->Name()] = PlainJson(f->GetValue(self), depth + 1);
    return out;
}

Json PlainJson(const rt::Object& v, int depth) {
    // A value that contains itself through class fields would recurse without end; past the limit
    // null is written instead.
    if (v.IsNull() || depth > kMaxDepth) return nullptr;
    const rt::Type* t = v.GetType();
    switch (t->Kind()) {
        case rt::TypeKind::Primitive:
            switch (t->PrimitiveKind()) {
                case rt::Prim::Bool: return v.As<bool>();
                // Widening to double is exact, so the number read back narrows to the same float,
                // though the text looks longer: 0.1 is written as 0.10000000149011612.
                case rt::Prim::Single: return static_cast<double>(v.As<float>());
                case rt::Prim::Double: return v.As<double>();
                case rt::Prim::UInt64: return static_cast<uint64_t>(v.As<unsigned long long>());
                // Written as its number, 65 for the letter A, because Primitive reads a character
                // from a whole number and not from text.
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
        // Structs and classes become an object of their stored fields, one level deeper.
        default: return FieldsJson(v, t, depth);
    }
}

// The reverse of Reader::Value: each kind is written in the form that method accepts. A reference
// to something outside the tree has no such form and is written as null, just like an empty one.
Json ValueJson(const StoredValue& v, int depth) {
    switch (v.kind) {
        case StoredValue::Kind::Null:
        case StoredValue::Kind::Outside: return nullptr;
        case StoredValue::Kind::Plain: return PlainJson(v.value, depth);
        case StoredValue::Kind::Local: return Json{{"ref", v.local}};
        // Written from the kept path, so a reference whose asset could not be found survives
        // reading and writing.
        case StoredValue::Kind::Asset: return Json{{"asset", v.asset}};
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

// Records are appended to out, and the check for a document without objects counts what is already
// there, so pass an empty tree. False means that nothing usable was read; single parts that were
// skipped still give true.
bool ReadDocument(std::string_view text, std::string_view file, StoredTree& out) {
    out.source = std::string(file);
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        ReportError("{0}: not a valid document ({1}); nothing was loaded", file, e.what());
        return false;
    }
    Reader reader(file, out);
    bool ok = false;
    // Guard is false only when the read threw. The objects added up to then stay in the tree, and
    // the result is true if there is at least one.
    if (!reader.Guard("", [&] { ok = reader.Read(doc); })) return !out.objects.empty();
    return ok;
}

bool ReadFieldList(std::string_view fieldsJson, std::string_view file, const rt::Type* type, StoredFieldList& out) {
    // With the last argument false, bad text gives a discarded value instead of an exception, and
    // that is tested next.
    Json doc = Json::parse(fieldsJson.begin(), fieldsJson.end(), nullptr, false);
    if (doc.is_discarded()) {
        ReportError("{0}: the fields are not valid JSON", file);
        return false;
    }
    // Needed only because a Reader works on a tree; reading fields adds no objects to it.
    StoredTree tree;
    tree.source = std::string(file);
    Reader reader(file, tree);
    return reader.Guard(type->FullName(), [&] { reader.ReadFields(doc, type, out); });
}

// Works in two steps: each record is first turned into its own JSON object, then the objects are
// moved into their parents. Ids and tags are left out when they are 0 or empty, which the reader
// takes as having none.
std::string WriteDocument(const StoredTree& tree) {
    std::vector<Json> made(tree.objects.size());
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        const StoredObject& rec = tree.objects[i];
        Json o = {{"name", rec.name}, {"active", rec.active}, {"layer", rec.layer}};
        if (rec.id) o["id"] = rec.id;
        if (!rec.tag.empty()) o["tag"] = rec.tag;
        Json t = {{"position", Vec(rec.position)},
                  {"rotation", {{"x", rec.rotation.x}, {"y", rec.rotation.y}, {"z", rec.rotation.z}, {"w", rec.rotation.w}}},
                  {"scale", Vec(rec.scale)}};
        if (rec.transformId) t["id"] = rec.transformId;
        // The fields go with the flag, since ReadTransform refuses transform fields when rect is
        // not set.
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
    // Filled in rising order, so siblings keep the order they have in the tree. Only a parent with
    // a smaller index counts; a record at index 3 that names parent 5 becomes a root below.
    std::vector<std::vector<size_t>> kids(tree.objects.size());
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        int32_t p = tree.objects[i].parent;
        if (p >= 0 && static_cast<size_t>(p) < i) kids[static_cast<size_t>(p)].push_back(i);
    }
    // Going backwards completes each object before it is moved itself. With A at 0, B under A and
    // C under B, index 1 moves C into B and index 0 then moves B with C into A. Going forwards
    // would move B away before C was in it.
    for (size_t i = tree.objects.size(); i-- > 0;)
        for (size_t k : kids[i]) made[i]["children"].push_back(std::move(made[k]));
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        int32_t p = tree.objects[i].parent;
        // The exact opposite of the test that filled kids, so each record is moved once, either
        // into its parent or into the roots.
        if (p < 0 || static_cast<size_t>(p) >= i) roots.push_back(std::move(made[i]));
    }
    return Json{{"objects", std::move(roots)}}.dump();
}

}  // namespace engine::detail
