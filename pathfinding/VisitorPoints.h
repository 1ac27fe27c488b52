#pragma once
// VisitorPoints: birth areas read from a text file, and a random cell in one
// of them. The file: line 1 the number n of areas, then one area a line as
// four decimal integers "x,y,width,height". Lines end in "\n" or "\r\n".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class VisitorPoints final : public rt::Instance {
public:
    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    std::vector<Rect> birthRects;

    // Reads the data file `file` (its text resource) into birthRects.
    bool Init(const std::string& file);
    // The same from the file's text. On a malformed file (a count or field
    // that is no integer, a line with fewer than four fields, fewer lines
    // than the count) the error is logged and false answered; birthRects then
    // holds the areas read before the error and empty areas after it, one
    // for each area line the file has, at most n.
    bool Parse(std::string_view text, std::string_view name = {});
    // A random area, then a random cell in it: x in [x, x + width), y in
    // [y, y + height). (0, 0), logged, when there are no areas.
    engine::Vector2Int RandomBirthPoint() const;
};

}  // namespace BF
