// The slots below the scene, the path finding and the tile renderers.
#include <exception>

#include "core/log/Log.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "grids/diamond/IVirtualZ.h"

namespace BF {

// Both failure paths give back an empty reference, so callers must test the result before using
// it. A missing maker and a maker that threw are told apart only by the logged line.
rt::Ref<IAStartFindTask> AStartFindTaskFactory::Create(const AStartFindTaskArgs& args) {
    if (!create) {
        Log::Error("AStartFindTaskFactory: no path-finding task maker is installed");
        return {};
    }
    try {
        return create(args);
    } catch (const std::exception& e) {
        Log::Error("AStartFindTaskFactory: the task maker failed: {0}", std::string(e.what()));
        return {};
    }
}

// The object is passed straight on and not kept here, so one added while the slot is empty is not
// replayed when a sorter is installed later.
void VirtualZSlot::Add(IVirtualZ* object) {
    if (!onAdd) {
        Log::Error("VirtualZSlot.Add: no depth sorter is installed");
        return;
    }
    onAdd(object);
}

void VirtualZSlot::Remove(IVirtualZ* object) {
    if (!onRemove) {
        Log::Error("VirtualZSlot.Remove: no depth sorter is installed");
        return;
    }
    onRemove(object);
}

// Null stands for an empty slot; with a getter installed, its result is returned unchecked.
engine::Material* SharedSpriteMaterial::GetMaterial(int32_t renderQueue) {
    if (!get) {
        Log::Error("SharedSpriteMaterial.GetMaterial: no shared sprite material is installed");
        return nullptr;
    }
    return get(renderQueue);
}

}  // namespace BF
