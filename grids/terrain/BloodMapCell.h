#pragma once
// One shown cell of a tile-map cell map: a pooled sprite object at its
// tile-map cell that rises and fades in, sinks and fades out, or bounces when
// clicked (position and alpha tweens of the engine's tween driver).
//
// Cells come from and go back to BloodCellPool, one process-wide queue. A
// cell handed back has its tweens stopped, so a fade still running when its
// cell is freed never touches the cell again.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Renderer.h"

namespace BF {

class BloodMapCell : public engine::Behaviour {
public:
    static constexpr float kFadeTime = 0.5f;
    static constexpr float kClickTime = 0.2f;
    static constexpr float kClickRise = 0.2f;

    engine::Vector2Int _cell;
    engine::Vector3 _position;
    int32_t gridHeight = 0;  // kept for the hot code; not read here
    engine::Handle<engine::SpriteRenderer> sprite;

    engine::Vector2Int CellIndex() const noexcept { return _cell; }
    // Under parent keeping the world position, showing s.
    void InitCell(engine::Sprite* s, engine::Transform* parent);
    // Local position = position; both kept as the resting place.
    void SetPosition(const engine::Vector3& position, engine::Vector2Int cell);
    // From 1 below the resting place and transparent, up and opaque in 0.5 s.
    void Show();
    // Down by 1 and transparent in 0.5 s; then inactive and onHide(this).
    void Hide(std::function<void(BloodMapCell*)> onHide);
    bool IsVisible() const;
    // Up 0.2 above the resting y in 0.2 s and back in 0.2 s.
    void AnimateClick();
    // Drops the sprite, stops the cell's tweens and makes it opaque again.
    void OnRelease();

private:
    friend class BloodCellPool;
    void StopTweens();
    void SetY(float y);
    void SetAlpha(float a);
    float Alpha() const;
    bool pooled_ = false;
};

class BloodCellPool {
public:
    // The template, made on first use: "cellTmlp" (inactive) with a sprite
    // renderer and a BloodMapCell whose sprite is that renderer.
    static BloodMapCell* mapCellTmlp();
    // An idle cell, or a new copy of the template named "cell".
    static BloodMapCell* GetMapCell();
    // Releases the cell and queues it. A dead or already queued cell is
    // refused (logged).
    static void OnFree(BloodMapCell* cell);
    // Detaches every queued cell's object from its parent.
    static void RemoveParent();
    // Destroys every queued cell and the template; the queue is emptied.
    static void OnRelease();
    // Cells waiting in the queue.
    static int32_t Count() noexcept;

private:
    // A ring over a vector, so steady use takes no memory once warm.
    struct Queue {
        std::vector<engine::Handle<BloodMapCell>> items;
        size_t head = 0;
        size_t count = 0;
        void Push(BloodMapCell* c);
        BloodMapCell* Pop();
        void Clear();
    };
    static Queue _cellPools;
    static engine::Handle<BloodMapCell> _mapCellTmlp;
};

}  // namespace BF
