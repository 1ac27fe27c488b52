#pragma once
// IVirtualZ: an object ordered by the virtual-Z depth sort, members in the
// sorter's order. VirtualZSlot is how objects below the sorter join and
// leave it: the sorter fills the two slots when it starts; with a slot
// empty the call logs one error and does nothing.
#include <cstdint>
#include <functional>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class IVirtualZ {
public:
    virtual ~IVirtualZ() = default;
    virtual float interval() const = 0;
    virtual bool isVZDestroy() const = 0;
    virtual bool isVZPause() const = 0;
    virtual void isVZPause(bool value) = 0;
    virtual bool canUnite() const = 0;
    virtual float zValue() const = 0;
    virtual int32_t sortingOrder() const = 0;
    virtual void SetZ(float value, int32_t sortingOrder) = 0;
    // The sorter's own record for this object.
    virtual const rt::Object& vzCustomData() const = 0;
    virtual void vzCustomData(rt::Object value) = 0;
    // True when the object lies in rect; then worldPosition gets its sort point.
    virtual bool isContain(const xRect& rect, engine::Vector3& worldPosition) = 0;
};

class VirtualZSlot {
public:
    // VirtualZUpdate.Add and VirtualZUpdate.Remove.
    static inline std::function<void(IVirtualZ*)> onAdd;
    static inline std::function<void(IVirtualZ*)> onRemove;

    static void Add(IVirtualZ* object);
    static void Remove(IVirtualZ* object);
};

}  // namespace BF
