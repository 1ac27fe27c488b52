/*
 * Records debug shapes in one shared list while the editor flag is on, each with the colour set at
 * that moment. Switching the flag off stops new shapes but keeps the recorded ones until Clear.
 */
#include "engine/render/Gizmos.h"

namespace engine {

namespace {
bool gEditor = false;
Color gColor{1, 1, 1, 1};
std::vector<Gizmos::Shape> gShapes;
}  // namespace

bool Gizmos::isEditor() {
    return gEditor;
}
void Gizmos::isEditor(bool on) {
    gEditor = on;
}
Color Gizmos::color() {
    return gColor;
}
void Gizmos::color(Color value) {
    gColor = value;
}

void Gizmos::DrawLine(Vector3 from, Vector3 to) {
    if (!gEditor) return;
    gShapes.push_back({Kind::Line, from, to, 0, gColor});
}

void Gizmos::DrawSphere(Vector3 center, float radius) {
    if (!gEditor) return;
    gShapes.push_back({Kind::Sphere, center, center, radius, gColor});
}

const std::vector<Gizmos::Shape>& Gizmos::shapes() {
    return gShapes;
}
void Gizmos::Clear() {
    gShapes.clear();
}

}  // namespace engine
