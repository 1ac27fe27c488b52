#pragma once
// Messages from outside the engine (the platform's Java side) to a scene
// object named by its name: the text reaches the method of that name on the
// object's components, as SendMessage with one string argument.
//
// Any thread may post. The player delivers once per frame, in the Input
// phase after the input source, everything posted before that point, in
// posting order; a message posted during a frame's work therefore arrives in
// the next frame, on the main thread. An object that cannot be found (or is
// inactive) gets nothing and the miss is reported.
#include <cstddef>
#include <string>

namespace engine {

class NativeMessages {
public:
    static void Post(std::string objectName, std::string method, std::string message);
    // Delivers what was posted before the call; the player calls it each frame.
    // Returns the number of messages taken.
    static size_t Deliver();
    static size_t Pending();
    // Drops everything pending (a test's tear-down, a player going away).
    static void Clear();
};

}  // namespace engine
