/*
 * Steps through effect prefabs one batch at a time. The Preview coroutine gathers the matching
 * paths, hands each batch to the LoadGroup it made, then polls isNext between yields until Next()
 * sets it. Next() also destroys the batch on show, which changes assetId so that templates still
 * on their way are dropped.
 */
#include "app/startup/graphics/TestAllEffect.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/WaitForSeconds.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

// Destroy must run between two loads: assetId changes there and not here, and it is what tells an
// old arrival from a current one.
void TestAllEffect::LoadGroup::Load(const std::shared_ptr<LoadGroup>& self, std::vector<std::string> paths) {
    assets = std::move(paths);
    // Slots exist before the first request, so template i lands at index i in whatever order the
    // answers come.
    objs.assign(assets.size(), nullptr);
    isDone = false;
    arrived_ = 0;
    const int32_t id = assetId;
    if (!loadTemplate) {
        Log::Error("TestAllEffect: no template loader");
        return;
    }
    std::weak_ptr<LoadGroup> weak = self;
    for (size_t i = 0; i < assets.size(); ++i) {
        loadTemplate(assets[i], [weak, id, i](engine::Template* t) {
            auto g = weak.lock();
            if (!g || g->assetId != id || i >= g->objs.size()) return;  // the group was destroyed meanwhile
            // Counted before the null checks, so a template that failed to load still lets isDone
            // become true.
            if (++g->arrived_ == int32_t(g->objs.size())) g->isDone = true;
            if (!t) return;
            engine::SceneObject* go = engine::Instantiate(t);
            if (!go) return;
            g->objs[i] = go;
            if (engine::Transform* root = g->root.get()) go->transform()->SetParent(root, false);
            // With space 0.5 the object at index 3 sits at x = 1.5; a failed slot leaves a gap.
            go->transform()->localPosition(engine::Vector3(g->space * float(i), 0.0f, 0.0f));
            go->transform()->localRotation(engine::Quaternion::identity());
            go->transform()->localScale(engine::Vector3(1.0f, 1.0f, 1.0f));
        });
    }
}

void TestAllEffect::LoadGroup::Destroy() {
    if (objs.empty()) return;
    ++assetId;
    for (auto& o : objs)
        if (engine::SceneObject* go = o.get()) engine::Object::Destroy(go);
    objs.clear();
}

rt::Routine TestAllEffect::LoadGroup::WaitShowEnd() {
    while (!isDone) co_yield nullptr;
    co_yield rt::MakeRef<engine::WaitForSecondsRealtime>(3.0f);
    Destroy();
}

void TestAllEffect::Show(std::string s) {
    if (engine::Text* t = text.get()) t->text = std::move(s);
}

void TestAllEffect::OnBeginStart() {
    if (beginCoroutine) return;
    // If Preview finishes inside StartCoroutine, it clears beginCoroutine before the handle comes
    // back. ended_ records that, since storing the finished handle would block later starts.
    ended_ = false;
    engine::RoutineHandle h = StartCoroutine(Preview());
    if (!ended_) beginCoroutine = h;  // a preview with nothing to show ends inside the call
}

rt::Routine TestAllEffect::Preview() {
    std::vector<std::string> paths;
    if (forEachAssetPath)
        forEachAssetPath([&](const std::string& p) {
            if (p.ends_with(".prefab") && p.find("/Effect/") != std::string::npos) paths.push_back(p);
        });
    loadGroup = std::make_shared<LoadGroup>(transform(), space);
    const int32_t total = int32_t(paths.size());
    std::vector<std::string> batch;
    for (int32_t i = 0; i < total; ++i) {
        batch.push_back(paths[size_t(i)]);
        // With onceCount 10, 23 paths give batches of 10 and 10 here, shown as "9/23" and "19/23",
        // and the last 3 go out after the loop. An onceCount of 0 or less gives batches of one.
        if (int32_t(batch.size()) >= onceCount) {
            Show(rt::Format("{0}/{1}", i, total));
            loadGroup->Load(loadGroup, std::move(batch));
            batch.clear();
            while (!loadGroup->isNext) co_yield nullptr;
            loadGroup->isNext = false;
        }
    }
    if (!batch.empty()) {
        loadGroup->Load(loadGroup, std::move(batch));
        while (!loadGroup->isNext) co_yield nullptr;
        loadGroup->isNext = false;
    }
    Show(rt::Format("{0} 完成!", total));
    beginCoroutine = {};
    ended_ = true;
}

void TestAllEffect::Next() {
    if (!loadGroup) return;
    // Preview sees the flag when it next resumes, by which time Destroy has emptied the group for
    // the next Load.
    loadGroup->isNext = true;
    loadGroup->Destroy();
}

void TestAllEffect::ResetStart() {
    if (!loadGroup) return;
    for (auto& o : loadGroup->objs) {
        if (engine::SceneObject* go = o.get()) {
            go->SetActive(false);
            go->SetActive(true);
        }
    }
}

DURU_REGISTER_TYPES(RegisterTestAllEffect) {
    engine::ComponentClass<TestAllEffect>(m, "BF.TestAllEffect")
        .Base<engine::Behaviour>()
        .Field("onceCount", &TestAllEffect::onceCount)
        .Field("space", &TestAllEffect::space)
        .Field("text", &TestAllEffect::text)
        .Method("OnBeginStart", &TestAllEffect::OnBeginStart)
        .Method("Next", &TestAllEffect::Next)
        .Method("ResetStart", &TestAllEffect::ResetStart);
}

}  // namespace BF
