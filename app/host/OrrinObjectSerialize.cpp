/*
 * Moves engine objects through a stream, either directly or by way of the field "orrin" of an
 * agent. Writing an agent takes the object out of that field and hands it to the stream; reading
 * takes the object from the stream and lets SetObject store it, making the agent if needed. The
 * field is found by name through IL::Help, and a missing one is logged.
 */
#include "app/host/OrrinObjectSerialize.h"

#include <exception>

#include "app/host/ILHelp.h"
#include "app/host/RefType.h"
#include "core/log/Log.h"
#include "engine/objects/Object.h"

namespace zel {

namespace {
bool IsEngineObject(const rt::Object& o) {
    static const rt::Type* base = rt::TypeOf<engine::Object>();
    return o.GetType() && base && base->IsAssignableFrom(o.GetType());
}
}  // namespace

bool OrrinObjectSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    if (x.IsNull() || y.IsNull()) return x.IsNull() && y.IsNull();
    return x == y;
}

rt::Object OrrinObjectSerialize::To(const rt::Object& src, const rt::Type* type) {
    if (src.IsNull() || !type) return {};
    if (src.GetType() == type || type->IsAssignableFrom(src.GetType())) return src;
    return {};
}

// ---------------------------------------------------------------------------

rt::Object KethraAgentSerialize::GetOrrinObject(const rt::Type* type, const rt::Object& value) {
    if (value.IsNull()) return {};
    const rt::FieldInfo* field = IL::Help::GetField(type, "orrin");
    if (!field) {
        Log::Error("KethraAgent type:{0} {1} not find orrin!", type ? type->FullName() : std::string("null"),
                   value.GetType()->FullName());
        return {};
    }
    rt::Object o = field->GetValue(value);
    // A field that holds anything but an engine object counts as null.
    return IsEngineObject(o) ? o : rt::Object();
}

rt::Object KethraAgentSerialize::GetObject(const rt::Object& obj) {
    if (obj.IsNull()) return {};
    const rt::PropertyInfo* prop = IL::Help::GetProperty(obj.GetType(), "refType");
    if (!prop) {
        Log::Error("KethraAgent type:{0} not find refType!", obj.GetType()->FullName());
        return {};
    }
    rt::Object v = prop->GetValue(obj);
    if (v.Is<rt::Ref<RefType>>()) {
        // A property of the right type can still hold a null handle, which falls through to the
        // log below.
        if (rt::Ref<RefType> h = v.As<rt::Ref<RefType>>()) return h->Instance();
    }
    Log::Error("refType == null");
    return {};
}

void KethraAgentSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    stream.WriteOrrinObject(GetOrrinObject(type, value));
}

void KethraAgentSerialize::MergeFrom(rt::Object& parent, IStream& stream) {
    // The object is read before SetObject can fail, so the stream has moved past it even when the
    // agent has no such field.
    SetObject(parent, stream.ReadOrrinObject());
}

void KethraAgentSerialize::SetObject(rt::Object& parent, const rt::Object& obj) {
    // An existing agent is kept and only its field is overwritten, so other references to it see
    // the new object.
    if (parent.IsNull()) parent = IL::Help::CreateInstaince(type);
    // A field once found is kept for later calls; a failed lookup is not, so it is tried and
    // logged again next time.
    if (!orrin_fieldInfo) {
        orrin_fieldInfo = IL::Help::GetField(type, "orrin");
        if (!orrin_fieldInfo) {
            Log::Error("type:{0} not find orrin_fieldInfo", type->Name());
            return;
        }
    }
    try {
        orrin_fieldInfo->SetValue(parent, obj);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

bool KethraAgentSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    // A null agent differs from an agent whose field is empty, although both are written as a null
    // object.
    if (x.IsNull() || y.IsNull()) return x.IsNull() && y.IsNull();
    const rt::Object a = GetOrrinObject(type, x), b = GetOrrinObject(type, y);
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    return a == b;
}

}  // namespace zel
