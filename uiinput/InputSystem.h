/*
 * Stacks three layers inside one class: static functions that callers use, the abstract interface
 * IIS, and OrrinInput, which implements it over engine::Input. A static call fetches the source
 * through iis(), makes one virtual call on it and returns the result. No layer buffers, filters or
 * checks anything, so indices, names and key codes reach the engine exactly as given. The only
 * state here is the source object itself, and it has no fields.
 */
#pragma once
// The client's input facade: every read of keys, mouse, touches, axes and
// the text-input method goes through InputSystem, which forwards to one
// source. The source is the engine-backed OrrinInput, set on first use and
// never replaced. Main thread only.
#include <cstdint>
#include <string>

#include "engine/input/Input.h"
#include "engine/math/Vector.h"

namespace BF {

class InputSystem {
public:
    // The contract between the static functions and whatever supplies the input. A new kind of
    // read has to be added in three places: a pure virtual here, its override in OrrinInput and a
    // static forwarder below. A missing override leaves OrrinInput abstract, so the build stops at
    // the static object in iis().
    class IIS {
    public:
        // Virtual, so a source deleted through an IIS pointer would still run its own destructor.
        virtual ~IIS() = default;
        virtual bool touchSupported() = 0;
        virtual std::string inputString() = 0;
        virtual engine::IMECompositionMode imeCompositionMode() = 0;
        // Getter and setter share one name and differ only in the parameter: a call with an
        // argument writes, one without reads. The same holds for compositionCursorPos.
        virtual void imeCompositionMode(engine::IMECompositionMode mode) = 0;
        virtual std::string compositionString() = 0;
        virtual bool mousePresent() = 0;
        // Three components, as the engine gives them; InputModule is where the value is narrowed
        // to two.
        virtual engine::Vector3 mousePosition() = 0;
        virtual engine::Vector2 mouseScrollDelta() = 0;
        virtual engine::Vector2 compositionCursorPos() = 0;
        virtual void compositionCursorPos(engine::Vector2 p) = 0;
        virtual bool GetKeyUp(engine::KeyCode key) = 0;
        virtual bool GetKeyDown(engine::KeyCode key) = 0;
        virtual int32_t touchCount() = 0;
        virtual engine::Touch GetTouch(int32_t index) = 0;
        virtual bool GetMouseButtonDown(int32_t button) = 0;
        virtual bool GetMouseButtonUp(int32_t button) = 0;
        virtual bool GetMouseButton(int32_t button) = 0;
        virtual float GetAxisRaw(const std::string& axisName) = 0;
        virtual bool GetButtonDown(const std::string& buttonName) = 0;
    };

    // The engine's input, member for member.
    class OrrinInput final : public IIS {
    public:
        // Inside this class the unqualified name would mean the member itself, so the engine::
        // qualification is what keeps each override from calling itself.
        bool touchSupported() override { return engine::Input::touchSupported(); }
        std::string inputString() override { return engine::Input::inputString(); }
        engine::IMECompositionMode imeCompositionMode() override { return engine::Input::imeCompositionMode(); }
        void imeCompositionMode(engine::IMECompositionMode m) override { engine::Input::imeCompositionMode(m); }
        std::string compositionString() override { return engine::Input::compositionString(); }
        bool mousePresent() override { return engine::Input::mousePresent(); }
        engine::Vector3 mousePosition() override { return engine::Input::mousePosition(); }
        engine::Vector2 mouseScrollDelta() override { return engine::Input::mouseScrollDelta(); }
        engine::Vector2 compositionCursorPos() override { return engine::Input::compositionCursorPos(); }
        void compositionCursorPos(engine::Vector2 p) override { engine::Input::compositionCursorPos(p); }
        bool GetKeyUp(engine::KeyCode key) override { return engine::Input::GetKeyUp(key); }
        bool GetKeyDown(engine::KeyCode key) override { return engine::Input::GetKeyDown(key); }
        int32_t touchCount() override { return engine::Input::touchCount(); }
        engine::Touch GetTouch(int32_t index) override { return engine::Input::GetTouch(index); }
        bool GetMouseButtonDown(int32_t b) override { return engine::Input::GetMouseButtonDown(b); }
        bool GetMouseButtonUp(int32_t b) override { return engine::Input::GetMouseButtonUp(b); }
        bool GetMouseButton(int32_t b) override { return engine::Input::GetMouseButton(b); }
        float GetAxisRaw(const std::string& n) override { return engine::Input::GetAxisRaw(n); }
        bool GetButtonDown(const std::string& n) override { return engine::Input::GetButtonDown(n); }
    };

    static bool touchSupported() { return iis().touchSupported(); }
    // Typed text and the two key reads below have no counterpart in InputModule; code that needs
    // them calls this class directly.
    static std::string inputString() { return iis().inputString(); }
    static engine::IMECompositionMode imeCompositionMode() { return iis().imeCompositionMode(); }
    static void imeCompositionMode(engine::IMECompositionMode m) { iis().imeCompositionMode(m); }
    static std::string compositionString() { return iis().compositionString(); }
    static bool mousePresent() { return iis().mousePresent(); }
    static engine::Vector3 mousePosition() { return iis().mousePosition(); }
    static engine::Vector2 mouseScrollDelta() { return iis().mouseScrollDelta(); }
    static engine::Vector2 compositionCursorPos() { return iis().compositionCursorPos(); }
    static void compositionCursorPos(engine::Vector2 p) { iis().compositionCursorPos(p); }
    static bool GetKeyUp(engine::KeyCode key) { return iis().GetKeyUp(key); }
    static bool GetKeyDown(engine::KeyCode key) { return iis().GetKeyDown(key); }
    static int32_t touchCount() { return iis().touchCount(); }
    static engine::Touch GetTouch(int32_t index) { return iis().GetTouch(index); }
    static bool GetMouseButtonDown(int32_t b) { return iis().GetMouseButtonDown(b); }
    static bool GetMouseButtonUp(int32_t b) { return iis().GetMouseButtonUp(b); }
    static bool GetMouseButton(int32_t b) { return iis().GetMouseButton(b); }
    static float GetAxisRaw(const std::string& n) { return iis().GetAxisRaw(n); }
    static bool GetButtonDown(const std::string& n) { return iis().GetButtonDown(n); }

private:
    // The single point where the source is chosen: the static functions above reach it through
    // this call, so a different implementation of IIS would need a change only here. It returns a
    // reference, so callers need no null check.
    static IIS& iis() {
        // A function-local static is built when control first passes here, which avoids any
        // dependence on the order in which globals of other files are initialised.
        static OrrinInput source;
        return source;
    }
};

}  // namespace BF
