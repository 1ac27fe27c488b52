/*
 * Builds the log text of packets and of the message values they carry. ToString answers null and
 * simple values directly; other values are serialized to JSON, and Mask then walks the value and
 * its JSON side by side, because the JSON alone does not tell which field is secret. Masking has
 * to come before the dump. toString combines the snapshots of NetProto::Help and ProtoComment and
 * keeps no state of its own.
 */
#include "net/codec/Packet.h"

#include <nlohmann/json.hpp>

#include "core/json/JsonExtension.h"
#include "core/log/Log.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/SecretAttribute.h"
#include "app/host/ILHelp.h"
#include "runtime/Collections.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"

namespace BF::Network {

namespace {

using Json = JsonExtension::Json;

bool IsBaseType(const rt::Type* type) {
    if (type->IsEnum() || type->Kind() == rt::TypeKind::String) return true;
    // A float is not counted as simple, so it goes through JSON and comes out with its type name
    // in front.
    if (type->IsPrimitive()) return type->PrimitiveKind() != rt::Prim::Single;
    static const rt::Type* const dateType = rt::TypeOf<rt::DateTime>();
    return type == dateType;
}

// Overwrites the JSON of every secret field below `value` with "***",
// following the same fields, elements and entries the JSON writer wrote.
void Mask(const rt::Object& value, Json& json, int depth) {
    // Depth starts at 0 and values at MaxDepth itself are still visited; the bound also ends the
    // walk on a value that contains itself.
    if (value.IsNull() || depth > JsonExtension::MaxDepth) return;
    const rt::Type* type = value.GetType();
    // Structs have fields too, and the JSON writer writes them.
    if (!type || type->IsPrimitive() || type->IsEnum() || type->Kind() == rt::TypeKind::String) return;
    if (const rt::IList* list = rt::AsIList(value)) {
        if (!json.is_array()) return;
        for (size_t i = 0; i < list->Count() && i < json.size(); ++i) Mask(list->Get(i), json[i], depth + 1);
        return;
    }
    if (const rt::Dictionary* map = rt::AsDictionary(value)) {
        if (!json.is_object()) return;
        for (const auto& entry : map->Entries()) {
            auto it = json.find(entry.key.ToString());
            if (it != json.end()) Mask(entry.value, *it, depth + 1);
        }
        return;
    }
    if (!json.is_object()) return;
    for (const rt::FieldInfo* field : zel::IL::Help::GetSerializeField(type)) {
        auto it = json.find(field->Name());
        if (it == json.end()) continue;
        // A secret field is replaced whole and not entered, so a secret list of five entries
        // becomes the one string "***".
        if (IsSecretField(field)) *it = "***";
        else Mask(field->GetValue(value), *it, depth + 1);
    }
}

}  // namespace

std::string Packet::toString(int16_t moduleid, int16_t cmdid, int64_t sn) {
    const std::string module = NetProto::Help::GetModuleName(moduleid);
    if (auto comment = ProtoComment::GetComment(moduleid, cmdid))
        return rt::Format("module:{1}, cmdid:{2}({3}) sn:{0}", sn, module, cmdid, *comment);
    return rt::Format("module:{1}, cmdid:{2} sn:{0}", sn, module, cmdid);
}

std::string Packet::ToString(const rt::Object& obj) {
    if (obj.IsNull()) return "null";
    const rt::Type* type = obj.GetType();
    if (IsBaseType(type)) return obj.ToString();
    try {
        Json json = JsonExtension::SerializeJson(obj);
        Mask(obj, json, 0);
        // The replace handler turns ill-formed UTF-8 into U+FFFD, where the default handler would
        // throw and lose the JSON text.
        return type->Name() + " " + json.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        Log::Exception(e);
        Log::Error("obj type:{0}", type->FullName());
        return obj.ToString();
    }
}

}  // namespace BF::Network
