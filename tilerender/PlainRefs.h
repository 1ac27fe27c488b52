#pragma once
// Hot code's references to the batching's plain objects (pooled sprite
// records and the texture groups of a root). They are owned here, not by
// the runtime: a reference is a weak one that reads as null once its object
// has gone back to its pool or been deleted. An object takes a serial when
// first handed out; its `refSerial` slot is given back when it is pooled or
// deleted, so objects hot code never sees cost nothing. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "runtime/Object.h"

namespace BF {

class PlainRefs final : public rt::IExternalOwner {
public:
    static PlainRefs& Instance();

    // The serial of `object`, given one (kept in `slot`) when it has none.
    uint32_t Serial(const void* object, uint32_t& slot);
    // The object behind `slot` is gone: its references read as null.
    void Forget(uint32_t& slot) noexcept;
    bool IsAlive(const void* object, uint32_t id) const noexcept override;

private:
    std::unordered_map<uint32_t, const void*> live_;
    uint32_t next_ = 0;
};

// Boxing of T* for a plain registered class with a `refSerial` slot.
template <class T>
struct PlainBoxing {
    static const rt::Type* GetType() noexcept { return rt::detail::SlotOrFramework(rt::TypeSlot<T>::value); }
    static rt::Object Box(T* p) {
        if (!p) return {};
        const rt::Type* t = GetType();
        if (!t) rt::detail::ThrowUnregistered(typeid(T).name());
        return rt::Object::FromExternal(t, p, PlainRefs::Instance().Serial(p, p->refSerial));
    }
    static bool Is(const rt::Object& o) noexcept {
        return o.kind() == rt::ObjectKind::External && o.GetType() == GetType();
    }
    static T* Unbox(const rt::Object& o) {
        if (o.kind() == rt::ObjectKind::Null) return nullptr;
        if (!Is(o)) rt::detail::ThrowCast(o, GetType());
        return o.IsNull() ? nullptr : static_cast<T*>(o.RawAddress());
    }
};

}  // namespace BF
