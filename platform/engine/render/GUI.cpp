#include "engine/render/GUI.h"

#include "engine/render/Texture.h"

namespace engine {
namespace {
std::vector<GuiDraw>& List() {
    static std::vector<GuiDraw> list;
    return list;
}
}  // namespace

void GUI::DrawTexture(Rect position, Texture* image) {
    if (!image) return;
    List().push_back({position, Handle<Texture>(image)});
}
const std::vector<GuiDraw>& GUI::draws() { return List(); }
void GUI::BeginPass() { List().clear(); }

}  // namespace engine
