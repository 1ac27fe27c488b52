/*
 * Wraps each lent collider record in a ClickBox that owns the loan. Take fits a record and hands
 * it over, and freeing or destroying the box returns it to the pool.
 */
#include "camera/GlobalClickBoxes.h"

#include "camera/GlobalBoxCollider2D.h"
#include "engine/physics/Colliders.h"

namespace BF {

namespace {

class PooledClickBox final : public ClickBox {
public:
    explicit PooledClickBox(GlobalBoxCollider2D::DataRef d) : data_(std::move(d)) {}
    ~PooledClickBox() override { Free(); }

    void Refit(engine::SpriteRenderer* sprite) override {
        if (data_) data_->Refresh(sprite);
    }
    void Refit(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) override {
        if (data_) data_->Refresh(target, center, size);
    }
    void SetEnabled(bool on) override {
        // Either call may clear data_ when the collider is gone, after which isFree answers true.
        if (on)
            GlobalBoxCollider2D::Data::Enable(data_);
        else
            GlobalBoxCollider2D::Data::Disable(data_);
    }
    bool enabled() const override {
        engine::BoxCollider2D* box = data_ ? data_->box.get() : nullptr;
        return box && box->enabled();
    }
    // Release clears data_ and ignores an empty reference, so the destructor may run after an
    // explicit Free without returning the record twice.
    void Free() override { GlobalBoxCollider2D::Data::Release(data_); }
    bool isFree() const override { return !data_; }

private:
    GlobalBoxCollider2D::DataRef data_;
};

}  // namespace

GlobalClickBoxes& GlobalClickBoxes::Instance() {
    // Built on the first call and shared from then on.
    static GlobalClickBoxes instance;
    return instance;
}

ClickBoxRef GlobalClickBoxes::Take(engine::SpriteRenderer* sprite) {
    return ClickBoxRef(new PooledClickBox(GlobalBoxCollider2D::Get(sprite)));
}

ClickBoxRef GlobalClickBoxes::Take(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) {
    return ClickBoxRef(new PooledClickBox(GlobalBoxCollider2D::Get(target, center, size)));
}

}  // namespace BF
