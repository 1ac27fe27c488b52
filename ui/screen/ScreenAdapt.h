#pragma once
// Components that keep UI elements fitted to a screen whose size changes:
//   ScreenEvent       watches the screen size and tells its subtree
//   ScreenFull        covers the screen at a picture's aspect
//   AspectFullScreen  covers the screen, centred, once its picture is there
//   AutoScaling       covers the parent at the picture's native aspect
//   ScreenAdaptive    pins an element to a design size
//   UI::SizeScale     remembers a base size to scale from
//   uAnchor           follows another element's place and size
// A value that would divide by zero (a canvas scale factor, a picture side
// or a native height of 0) leaves the element as it is, logged once per
// component. Main thread only.
#include <string>

#include "core/events/ActionEvent.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/timers/FrameOwner.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Message.h"
#include "engine/objects/Object.h"

namespace engine {
class Graphic;
class RectTransform;
}  // namespace engine

namespace BF {

namespace detail {
// Logs a fault once per holder; later ones of the same holder stay quiet.
struct LogOnce {
    bool logged = false;
    void Error(const std::string& text);
};
}  // namespace detail

class ScreenEvent : public CustomMonoUpdate {
public:
    // The last one created.
    static inline engine::Handle<ScreenEvent> instance;
    int mWidth = 0, mHeight = 0;
    Ev::ActionEvent<> onScreenResize;

    static void GetScreenSize(int& w, int& h);
    // "OnScreenResize" to every component here and below, then onScreenResize
    // on the next frame.
    void Notify();

protected:
    void Awake() override;
    void OnDestroy() override;
    void CustomUpdate() override;

private:
    TimerFrame::Handle notify_;
    detail::FrameOwner notifyOwner_;
};

class ScreenFull : public engine::Behaviour {
public:
    engine::Handle<engine::Graphic> image;
    int width = 0, height = 0;  // 0: the picture's own size

    void Refresh();
    // Refresh after `cnt` frames.
    void RefreshScreen(int cnt);
    void OnScreenResize() { RefreshScreen(2); }

protected:
    void OnEnable() override { RefreshScreen(1); }
    const engine::MessageTable* messageTable() const override;

private:
    detail::LogOnce bad_;
};

class AspectFullScreen : public engine::Behaviour {
public:
    engine::Handle<engine::Graphic> graphic;

    // True once the rectangle was sized; false while the picture is missing.
    bool Refresh();
    // Refresh each frame until it answers true.
    void NextRefresh();
    void OnScreenResize() { NextRefresh(); }

protected:
    void OnEnable() override { NextRefresh(); }
    void Start() override;
    void OnDestroy() override;
    const engine::MessageTable* messageTable() const override;

private:
    TimerFrame::Handle retry_;
    detail::FrameOwner retryOwner_;
    detail::LogOnce bad_;
};

class AutoScaling : public engine::Behaviour {
public:
    engine::Handle<engine::RectTransform> parent;
    engine::Handle<engine::Graphic> graphic;

    void OnScreenResize();

protected:
    void Start() override;
    const engine::MessageTable* messageTable() const override;

private:
    detail::LogOnce bad_;
};

class ScreenAdaptive : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::RectTransform> rect;
    engine::Vector2 size{1334, 750};

    void Set();

protected:
    void Awake() override;
    void CustomLateUpdate() override { Set(); }
};

class uAnchor : public CustomMonoLateUpdate {
public:
    enum class SizeType { Null = 0, WithAndHeight = 1, Width = 2, Height = 3 };
    enum class OffsetType { Null = 0, X = 1, Y = 2, XandY = 3 };

    engine::Handle<engine::RectTransform> rect;
    engine::Vector2 posOffset{0, 0};
    engine::Vector2 sizeOffset{0, 0};
    SizeType sizeType = SizeType::WithAndHeight;
    OffsetType offsetType = OffsetType::XandY;

    engine::RectTransform* self();

protected:
    void CustomLateUpdate() override;

private:
    engine::Handle<engine::RectTransform> cache;
};

}  // namespace BF

namespace UI {

class SizeScale : public BF::CustomMonoLateUpdate {
public:
    engine::Vector2 startSize{0, 0};
    int mWidth = 0, mHeight = 0;
    engine::Vector2 offsetMin{0, 0}, offsetMax{0, 0};

    engine::RectTransform* rectTransform() const;
    // Current width over startSize.x (0 while the base width is 0).
    float value() const;
    void value(float v);

protected:
    void Awake() override;
    void CustomLateUpdate() override;

private:
    engine::Handle<engine::RectTransform> m_RectTransform;
};

}  // namespace UI
