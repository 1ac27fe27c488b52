// What hot code reaches of the grid A* by name: its cells, route nodes and
// the two enumerations.
#include "astar/PathFinderNode.h"
#include "astar/Point2D.h"
#include "runtime/Builder.h"

// The quoted names are what hot code looks up, so they must stay the same even when a C++ member
// is renamed. A member left out of a chain is not reachable through this registration.
DURU_REGISTER_TYPES(RegisterAStar) {
    using namespace AStar;
    // The Ctor types give the argument list, here two int32_t values; they have to match a
    // constructor form the C++ type accepts.
    rt::Class<Point2D>(m, "AStar.Point2D")
        .Field("X", &Point2D::X)
        .Field("Y", &Point2D::Y)
        .Ctor<int32_t, int32_t>()
        .Method("ToString", &Point2D::ToString);
    rt::Class<Point3D>(m, "AStar.Point3D")
        .Field("X", &Point3D::X)
        .Field("Y", &Point3D::Y)
        .Field("Z", &Point3D::Z)
        .Ctor<int32_t, int32_t, int32_t>()
        .Method("ToString", &Point3D::ToString);
    // Unlike the two point types, this one lists no Ctor.
    rt::Class<PathFinderNode>(m, "AStar.PathFinderNode")
        .Field("F", &PathFinderNode::F)
        .Field("G", &PathFinderNode::G)
        .Field("H", &PathFinderNode::H)
        .Field("X", &PathFinderNode::X)
        .Field("Y", &PathFinderNode::Y)
        .Field("PX", &PathFinderNode::PX)
        .Field("PY", &PathFinderNode::PY)
        .Method("ToString", &PathFinderNode::ToString);
    // Numbers come from the C++ enumerators, so only the names are repeated here; a new enumerator
    // needs its own Value line.
    rt::Enum<HeuristicFormula>(m, "AStar.HeuristicFormula")
        .Value("Manhattan", HeuristicFormula::Manhattan)
        .Value("MaxDXDY", HeuristicFormula::MaxDXDY)
        .Value("DiagonalShortCut", HeuristicFormula::DiagonalShortCut)
        .Value("Euclidean", HeuristicFormula::Euclidean)
        .Value("EuclideanNoSQR", HeuristicFormula::EuclideanNoSQR)
        .Value("Custom1", HeuristicFormula::Custom1);
    // Flags marks the values as bits that may be combined.
    rt::Enum<PathFinderNodeType>(m, "AStar.PathFinderNodeType")
        .Flags()
        .Value("Start", PathFinderNodeType::Start)
        .Value("End", PathFinderNodeType::End)
        .Value("Open", PathFinderNodeType::Open)
        .Value("Close", PathFinderNodeType::Close)
        .Value("Current", PathFinderNodeType::Current)
        .Value("Path", PathFinderNodeType::Path);
}
