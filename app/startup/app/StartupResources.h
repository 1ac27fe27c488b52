#pragma once
// The resource services the application needs before it starts its own:
// the resource layer behind the base layer's slots, the bundle table, the
// sprite tables and the shader table (with the graphics tiers' shader
// levels wired to it). Runs once per process, whoever asks first (the
// start-up sequence or App::Init); later calls do nothing.
namespace BF {

class StartupResources {
public:
    static void Start();
    static bool started() noexcept { return sStarted; }
    // The first part of Start alone: the resource layer behind the slots and
    // the shader wiring (once per process). The start scene calls it on
    // creation, before it reads anything.
    static void Install();
    // The start-up sequence read the tables itself, step by step: a later
    // Start does nothing.
    static void MarkStarted() noexcept { sStarted = true; }
    // Lets the next Start run again (tests).
    static void Reset() noexcept { sStarted = false; sInstalled = false; }

private:
    static inline bool sStarted = false;
    static inline bool sInstalled = false;
};

}  // namespace BF
