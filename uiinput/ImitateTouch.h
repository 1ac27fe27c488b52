#pragma once
// Touch queries from the real touches or simulated from the mouse, and the
// two-finger pinch step.
//
// The simulation turns mouse buttons into touches (finger id = button) and
// lets a desktop developer freeze a second finger: place the pointer, press
// left Control to freeze that point, hold left Alt to make it touch 0, drag
// with the primary button (then touch 1) to pinch around it. Its marker, a
// 2 x 2 black box at the frozen point, draws in the GUI pass while exactly
// two touches are reported. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/input/Input.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class ImitateTouch {
public:
    class Input {
    public:
        virtual ~Input() = default;
        virtual int32_t touchCount() = 0;
        virtual engine::Touch GetTouch(int32_t id) = 0;
    };

    // The real touches, through InputSystem.
    class Mobile final : public Input {
    public:
        int32_t touchCount() override;
        engine::Touch GetTouch(int32_t id) override;
    };

    class Simulation final : public Input {
    public:
        engine::Handle<engine::SceneObject> gui;
        bool isLeftAltDown = false;
        engine::Touch imitateTouch;

        Simulation() = default;
        Simulation(const Simulation&) = delete;
        Simulation& operator=(const Simulation&) = delete;
        // The marker object stays; it stops calling back.
        ~Simulation() override;
        int32_t touchCount() override;
        engine::Touch GetTouch(int32_t id) override;
        // Once per frame, by whoever installed the simulation.
        void Update();
        // The mouse touch of a button this frame.
        static engine::Touch MouseTouch(int32_t button);
        // The GUI-pass drawing of the frozen finger.
        void DrawMarker();
    };

    // State of one pinch consumer between calls.
    class Scale {
    public:
        bool hasValue = false;
        engine::Touch touch1;
        engine::Touch touch2;
    };

    static void SetInput(std::shared_ptr<Input> input);
    static int32_t touchCount();
    static engine::Touch GetTouch(int32_t id);
    // Pixels the two fingers moved apart since the last call; 0 on the first
    // call and when touch 1 has just landed. A null scale gives 0 (reported).
    static float TouchScale(Scale* scale);

private:
    static std::shared_ptr<Input>& input();
};

// The object of a simulation's marker: calls `ongui` in each GUI pass.
class ImitateTouchGui : public engine::Behaviour {
public:
    std::function<void()> ongui;

protected:
    void OnGUI() override;
};

}  // namespace BF
