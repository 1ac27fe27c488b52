#pragma once
// The cartoon table, built once from the sprite table: every sprite whose
// path contains "/anim_" and whose file name reads
// "anim_" + name + "_" + frame number [+ "#" + frame time in ms] is a frame
// of the cartoon `name` (0.1 s without a time). Frame numbers run from 1 to
// kMaxFrames; a name outside the rule is skipped with an error naming the
// sprite. Reached by hot code as "BF.CartoonLoad"; Install puts Get and
// GetAllCartoon behind the base layer's CartoonLoad slots. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "anim/Cartoon.h"

namespace BF {

class CartoonTable {
public:
    static constexpr int32_t kMaxFrames = 1024;

    // One frame found in the sprite table.
    struct Frame {
        int32_t index = 0;  // from 1
        Cartoon::Frame frame;
    };
    // A file name read by the rule.
    struct Parsed {
        std::string name;
        int32_t index = 0;
        float delay = 0.1f;
    };

    static void Install();
    // Rebuilds the table from the sprite table (Alls keeps its cartoons).
    static void Init();
    static std::shared_ptr<Cartoon> Get(const std::string& name);
    static void GetAllCartoon(std::vector<std::shared_ptr<Cartoon>>& list);
    // Numbers first in numeric order, then the other names in ordinal order.
    static int32_t Sorted(const Cartoon& x, const Cartoon& y);
    static int32_t FrameCount(const std::vector<Frame>& frames);
    // Every frame delay of the cartoons in Alls becomes 1 / fps; fps of 0 or less is refused (logged).
    static void SetFPS(int32_t fps);
    // 1 / the first delay of the first cartoon; 0 without one or for a delay of 0 or less.
    static int32_t GetFPS();

    // Reads a sprite's file name by the rule; false with the reason otherwise.
    static bool Parse(std::string_view fileName, Parsed& out, std::string& reason);
    // Empties the table (tests and restarts).
    static void Clear();

    static inline std::unordered_map<std::string, std::shared_ptr<Cartoon>> Cartoons;
    static inline std::vector<std::shared_ptr<Cartoon>> Alls;
    // The cartoon's name for a name found in file names; the identity while empty.
    static inline std::function<std::string(const std::string&)> CartonToName;

private:
    static void MakeAlls();
    static inline bool built_ = false;
    static inline bool allsMade_ = false;
};

}  // namespace BF
