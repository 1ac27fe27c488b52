#pragma once
// A development tool: previews every effect template of the asset tables
// ("/Effect/" paths ending in ".prefab"), a group of onceCount at a time laid
// out along x, stepping to the next group on Next().
//
// It reaches the asset tables through two slots the start-up code fills
// (the tables' path walk and the asset manager's template load); while they
// are empty there is nothing to preview.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Routine.h"

namespace BF {

class TestAllEffect : public engine::Behaviour {
public:
    // Walks every asset path of the asset tables, in table order.
    static inline std::function<void(const std::function<void(const std::string&)>&)> forEachAssetPath;
    // Requests a template by asset path; the callback gets it (null on failure), later.
    static inline std::function<void(const std::string&, std::function<void(engine::Template*)>)> loadTemplate;

    class LoadGroup {
    public:
        LoadGroup(engine::Transform* root, float space) : root(root), space(space) {}
        engine::Handle<engine::Transform> root;
        float space = 0.5f;
        std::vector<std::string> assets;
        int32_t assetId = 0;
        std::vector<engine::Handle<engine::SceneObject>> objs;
        bool isNext = false;
        bool isDone = false;

        // Requests every path; templates that arrive for this load are laid out.
        void Load(const std::shared_ptr<LoadGroup>& self, std::vector<std::string> paths);
        // Forgets the load (late arrivals are ignored) and destroys its objects.
        void Destroy();
        // Waits for every object, 3 more seconds of real time, then destroys the group.
        rt::Routine WaitShowEnd();

    private:
        int32_t arrived_ = 0;
    };

    int32_t onceCount = 10;
    float space = 0.5f;
    engine::Handle<engine::Text> text;
    engine::RoutineHandle beginCoroutine;
    std::shared_ptr<LoadGroup> loadGroup;

    void OnBeginStart();
    void Next();
    void ResetStart();

private:
    rt::Routine Preview();
    void Show(std::string s);
    bool ended_ = false;
};

}  // namespace BF
