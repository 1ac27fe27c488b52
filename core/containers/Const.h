#pragma once
// Pool::Const: two shared scratch lists for component queries on the main
// thread. A caller lets the query overwrite the list, uses it at once, clears
// it and keeps nothing across calls (panel set-up and panel camera depths use
// them). Not re-entrant.
#include <vector>

namespace engine {
class Canvas;
class Camera;
}  // namespace engine

namespace Pool {

class Const {
public:
    static std::vector<engine::Canvas*>& CanvasList() noexcept { return s_CanvasList; }
    static std::vector<engine::Camera*>& CameraList() noexcept { return s_CameraList; }

private:
    static inline std::vector<engine::Canvas*> s_CanvasList;
    static inline std::vector<engine::Camera*> s_CameraList;
};

}  // namespace Pool
