#pragma once
// One cell of a found route, the heuristic kinds and the debug node kinds.
#include <cstdint>
#include <string>

namespace AStar {

struct PathFinderNode {
    int32_t F = 0;
    int32_t G = 0;
    int32_t H = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t PX = 0;  // parent cell
    int32_t PY = 0;

    friend constexpr bool operator==(const PathFinderNode&, const PathFinderNode&) = default;
    std::string ToString() const;  // "x,y"
};

// Kinds of cells reported by the older finder's debug event.
enum class PathFinderNodeType : uint8_t { Start = 1, End = 2, Open = 4, Close = 8, Current = 16, Path = 32 };

enum class HeuristicFormula : int32_t {
    Manhattan = 1,
    MaxDXDY = 2,
    DiagonalShortCut = 3,
    Euclidean = 4,
    EuclideanNoSQR = 5,
    Custom1 = 6,
};

}  // namespace AStar
