#pragma once
// Planar shadows. A shadow owner's materials are switched to the shadow
// variant of their shader, which flattens every vertex onto a plane; each
// late frame (group 2, after the depth sort) the owner's current plane goes
// to them as the vector "_Plane". The plane is the local x-y plane of the
// owner's transform: a, b, c = the transform applied to (0, 0, 0), (1, 0, 0)
// and (0, 1, 0); n = normalize((b - a) x (c - a)); plane = (n, n . a), all
// in float32. Main thread only.
//
//   ShadowUpdate::Init();                   // once the shaders are loaded
//   ShadowUpdate::Add(owner, materials);    // switched, updated each late frame
//   ShadowUpdate::Remove(owner);            // switched back
//
// While any bit of IsDisable is set and none of IsForceUpdate, the late pass
// is skipped (the panel manager sets bit 0 under a full-screen panel, the
// blurred UI background bit 1 and runs ManualUpdate itself).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IBit.h"
#include "core/containers/IFree.h"
#include "core/timers/TimerFrame.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace BF {

class ShadowUpdate {
public:
    // A shadow owner: the transform whose local x-y plane is the shadow
    // plane, null while there is none.
    class ITarget {
    public:
        virtual ~ITarget() = default;
        virtual engine::Transform* GetLocalToWorldMatrix() = 0;
    };

    // What an owner's plane is handed to.
    class IUpdate {
    public:
        virtual ~IUpdate() = default;
        virtual void Update(const engine::Vector4& plane) = 0;
        // Undoes what the updater did (switches its materials back).
        virtual void Free() = 0;
    };

    // Puts an updater back into the pool of its type when its holder lets
    // it go (or deletes it when it came from no pool).
    struct UpdateDeleter {
        UpdateDeleter() noexcept : back(nullptr) {}
        explicit UpdateDeleter(void (*b)(IUpdate*)) noexcept : back(b) {}
        void (*back)(IUpdate*);
        void operator()(IUpdate* u) const {
            if (back)
                back(u);
            else
                delete u;
        }
    };
    using UpdatePtr = std::unique_ptr<IUpdate, UpdateDeleter>;
    using Creator = std::function<UpdatePtr()>;

    // Spare updaters of one type.
    template <class T>
    class Pool {
    public:
        using Ptr = std::unique_ptr<T, UpdateDeleter>;
        static inline std::vector<std::unique_ptr<T>> sUpates;
        static Ptr Get() {
            std::unique_ptr<T> t;
            if (!sUpates.empty()) {
                t = std::move(sUpates.back());
                sUpates.pop_back();
            } else {
                t = std::make_unique<T>();
            }
            return Ptr(t.release(), UpdateDeleter(&Back));
        }
        static void Free(Ptr obj) { obj.reset(); }

    private:
        static void Back(IUpdate* u) { sUpates.emplace_back(static_cast<T*>(u)); }
    };

    // The updater of a list of materials.
    class MatUpdate final : public IUpdate {
    public:
        std::vector<engine::Handle<engine::Material>> mats;

        // A pooled updater of those materials that can cast a shadow; null
        // (and back to the pool) when none can.
        static Pool<MatUpdate>::Ptr Create(const std::vector<engine::Material*>& materials);
        // Appends each material that EnableShadow accepts; whether any is held.
        bool Set(const std::vector<engine::Material*>& materials);
        void Update(const engine::Vector4& plane) override;
        // Switches the materials back and empties the list (the holder then
        // returns the updater to its pool).
        void Free() override;
    };

    // A pooled owner with up to two frames: shadow2 when set, else shadow1.
    class Target final : public ITarget, public IFree {
    public:
        engine::Handle<engine::Transform> shadow1;
        engine::Handle<engine::Transform> shadow2;

        engine::Transform* currentShadow() const { return shadow2 ? shadow2.get() : shadow1.get(); }
        engine::Transform* GetLocalToWorldMatrix() override { return currentShadow(); }

        static std::unique_ptr<Target> Get();
        void Open(const std::vector<engine::Material*>& materials) { ShadowUpdate::Add(this, materials); }
        bool Remove() { return ShadowUpdate::Remove(this); }
        // Destroys shadow1's object when it lives and returns the record to
        // the pool. The caller removes the target first.
        static void Destroy(std::unique_ptr<Target>& target);
        // Back to the pool: a target still registered leaves the updater
        // first (its materials switch back), so no pooled record stays an owner.
        void Free() override {
            ShadowUpdate::Remove(this);
            shadow1.reset();
            shadow2.reset();
        }
    };

    // ---- the shader pairs, keyed by the shaders' instance ids
    static inline std::unordered_map<int32_t, engine::Handle<engine::Shader>> ShaderToShadow;
    static inline std::unordered_map<int32_t, engine::Handle<engine::Shader>> ShadowToShader;
    static inline std::unordered_set<int32_t> Shadows;

    // Registers the shader pairs through ShaderLoad::Find. A repeated call
    // keeps one entry per shader; a missing shader registers nothing for its
    // pair and is logged once.
    static void Init();
    static void AddShader(engine::Shader* shader, engine::Shader* shadow);
    static bool isShadowShader(const engine::Shader* shader);
    static bool TryGetShadow(const engine::Shader* shader, engine::Shader*& shadow);
    static bool TryGetShader(const engine::Shader* shadow, engine::Shader*& shader);

    // True when the material is on a shadow shader already, or was switched
    // to its pair's (keeping its render queue); false otherwise.
    static bool EnableShadow(engine::Material* material);
    // Switches a paired shadow shader back (keeping the render queue).
    static void DisableShadow(engine::Material* material);
    static void DisableMaterials(std::vector<engine::Handle<engine::Material>>& list);

    // ---- owners
    // Remove(owner) first; stores what the creator gives (nothing when it
    // gives none) and registers the late pass when none is.
    static void Add(ITarget* owner, const Creator& creator);
    static void Add(ITarget* owner, const std::vector<engine::Material*>& materials);
    // False for null or an owner not registered; else frees its updater and
    // cancels the late pass when none is left.
    static bool Remove(ITarget* owner);
    static bool Has(const ITarget* owner);
    static size_t Count() { return Materials.size(); }

    // One pass over every owner; one owner.
    static void ManualUpdate();
    static void Update(ITarget* owner);

    // Frees every updater first (their materials switch back), then clears
    // both flag sets, the shader pairs and the owners and cancels the pass.
    static void Release();

    // The plane of a transform's local x-y plane (what a pass hands on).
    static engine::Vector4 PlaneOf(const engine::Transform& t);

    static inline Int32Bit IsDisable;
    static inline Int32Bit IsForceUpdate;

    // The registered late pass, null while none.
    static inline TimerFrame::Handle update_frame = nullptr;

    // Offered to other code; the pass does not use them.
    static int32_t _Plane();
    static int32_t _PlaneMatrixs();
    static inline engine::Matrix4x4 PlaneMatrixs[2] = {engine::Matrix4x4::identity(),
                                                       engine::Matrix4x4::identity()};
    static inline engine::Matrix4x4 matrix = engine::Matrix4x4::identity();
    static inline engine::Matrix4x4 Temp = engine::Matrix4x4::identity();

    // The three local points spanning the plane, and the last plane's scratch.
    static inline const engine::Vector3 point1{0, 0, 0};
    static inline const engine::Vector3 point2{1, 0, 0};
    static inline const engine::Vector3 point3{0, 1, 0};
    static inline engine::Vector3 a, b, c, temp;
    static inline engine::Vector4 shader_plane;

private:
    struct Entry {
        ITarget* owner;
        UpdatePtr update;
    };
    // Owners in registration order (a removal moves the last into the gap),
    // with their places by owner.
    static inline std::vector<Entry> Materials;
    static inline std::unordered_map<const ITarget*, size_t> Places;
    static inline std::unordered_set<std::string> sMissing;  // shader names already reported

    static bool LatePass();
    static void UpdateOne(Entry& entry, engine::Transform* t);
    static engine::Shader* FindShader(const std::string& name);
};

// Reference-counted shadow copies of materials.
class ShadowMaterial {
public:
    struct Data {
        int32_t index = 0;
        engine::Handle<engine::Material> source;
        engine::Handle<engine::Material> shadowMaterial;
        int32_t refCount = 0;
    };
    static inline int32_t Index = 0;
    static inline std::vector<Data> Datas;

    // The shadow copy of the material (made on first use, passed through
    // EnableShadow); one more holder.
    static engine::Material* ToShadow(engine::Material* material);
    // One holder less; the source of a copy, or the argument when it is none.
    // The copy itself is not destroyed here.
    static engine::Material* Recover(engine::Material* shadowMaterial);
    static Data* FindBySourceMat(const engine::Material* material);
    static Data* FindByShadowMat(const engine::Material* material, int32_t& index);
    static int32_t NextIndex() { return ++Index; }
};

}  // namespace BF
