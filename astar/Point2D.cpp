/*
 * Formats points in brackets, as (3, 7), and a route node as its bare cell, 3,7, leaving out costs
 * and parent.
 */
#include "astar/Point2D.h"

#include "astar/PathFinderNode.h"

namespace AStar {

std::string Point2D::ToString() const {
    return "(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
}

std::string Point3D::ToString() const {
    return "(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) + ")";
}

std::string PathFinderNode::ToString() const {
    return std::to_string(X) + "," + std::to_string(Y);
}

}  // namespace AStar
