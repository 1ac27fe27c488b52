// Texts and pictures described by the application's built-in files.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/json/JsonExtension.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "resources/tests/PackFixture.h"
#include "ui/screen/ReadText.h"

namespace readtexttest {
namespace {

using namespace engine;

class ReadTextTest : public uitest::UiTest {
protected:
    // Each test gets its own temporary folder as both the root and the package, so the files
    // written here are the ones the components read. The second file starts with the three bytes
    // of the UTF-8 byte order mark, which must not show up in the text.
    ReadTextTest() {
        EngineLog::SetConsole(false);
        AppFolders::SetRoot(dir.path());
        BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
        packtest::WriteFile(dir / "package/assets/Data/plain.txt", "hello");
        packtest::WriteFile(dir / "package/assets/Data/bom.txt", "\xEF\xBB\xBFwith mark");
        canvas = MakeCanvas();
    }
    ~ReadTextTest() override {
        // The hook is static, and a test's lambda may hold references to its locals, so it must
        // not outlive the test.
        BF::ReadText::OnReadText = nullptr;
        packtest::ResetResourceWorld();
    }
    BF::ReadText* Label(const std::string& path) {
        RectTransform* r = Child(canvas, "Label", {50, 20});
        // The component is added to an inactive object so that assetPath is already set when
        // activation enables it for the first time.
        r->sceneObject()->SetActive(false);
        auto* t = r->sceneObject()->AddComponent<BF::ReadText>();
        t->assetPath = path;
        r->sceneObject()->SetActive(true);
        return t;
    }
    packtest::TempDir dir;
    Canvas* canvas = nullptr;
    testsupport::LogCapture logs;
};

TEST_F(ReadTextTest, TextComesFromTheHookOrTheBuiltinFileOncePerPath) {
    struct Row {
        std::string path;
        std::string text;
    } rows[] = {
        {"Data/plain.txt", "hello"}, {"Data/bom.txt", "with mark"}, {"Data/missing.txt", ""}, {"", ""}};
    for (const Row& r : rows) {
        BF::ReadText* t = Label(r.path);
        EXPECT_EQ(t->GetText(), r.text) << r.path;
        // The path is used up by the load, even when the file does not exist. An empty path is
        // what keeps a later enable from loading again.
        EXPECT_TRUE(t->assetPath.empty()) << r.path;
        Object::DestroyImmediate(t->sceneObject());
    }
    std::vector<std::string> asked;
    BF::ReadText::OnReadText = [&](const std::string& p) {
        asked.push_back(p);
        return "from hook";
    };
    BF::ReadText* t = Label("Data/plain.txt");
    EXPECT_EQ(t->GetText(), "from hook");
    // Enabling again with the path already used up must not ask the hook a second time, so asked
    // keeps its single entry.
    t->enabled(false);
    t->enabled(true);
    EXPECT_EQ(asked, std::vector<std::string>{"Data/plain.txt"}) << "one load per set path";
    BF::ReadText::OnReadText = [](const std::string&) -> std::string { throw std::runtime_error("gone"); };
    // The path has to be set again, otherwise the throwing hook would not be reached and the check
    // below would prove nothing.
    t->assetPath = "Data/plain.txt";
    t->enabled(false);
    t->enabled(true);
    EXPECT_EQ(t->GetText(), "from hook") << "a failing hook leaves the text";
    EXPECT_GE(logs.count(), 1u);
}

class PictureTest : public ReadTextTest {
protected:
    BF::RT_PS* Picture(int tw, int th) {
        RectTransform* r = Child(canvas, "Pic", {10, 10});
        auto* img = r->sceneObject()->AddComponent<RawImage>();
        // A zero width leaves the RawImage without a texture.
        if (tw > 0) img->SetTexture(Solid(tw, th, Color32(255, 255, 255, 255)));
        return r->sceneObject()->AddComponent<BF::RT_PS>();
    }
};

TEST_F(PictureTest, DescriptionPlacesAndSizesThePicture) {
    Screen::SetResolution(800, 1180);
    BF::RT_PS* p = Picture(256, 512);
    packtest::WriteFile(dir / "package/assets/Data/pic.json",
                        R"({"position":{"x":5,"y":-7},"anchorMin":{"x":0.5,"y":1},)"
                        R"("anchorMax":{"x":0.5,"y":1},"pivot":{"x":0.5,"y":1}})");
    // The component was enabled when it was added, with no path. It is switched off and on around
    // the assignment so that the description is read on the enable.
    p->enabled(false);
    p->assetPath = "Data/pic.json";
    p->enabled(true);
    auto* rt = static_cast<RectTransform*>(p->transform());
    // The description gives no size: 256 x 512 is the texture's own, replacing the 10 x 10 the
    // object was made with.
    EXPECT_EQ(Vector2(rt->sizeDelta), (Vector2{256, 512}));
    EXPECT_EQ(Vector2(rt->anchoredPosition), (Vector2{5, -7}));
    EXPECT_EQ(Vector2(rt->anchorMin), (Vector2{0.5f, 1}));
    EXPECT_EQ(Vector2(rt->pivot), (Vector2{0.5f, 1}));
    EXPECT_TRUE(p->assetPath.empty());
}

TEST_F(PictureTest, BadDescriptionsAndZeroSizesSetNothing) {
    Screen::SetResolution(800, 1180);
    // A size of 10 x 10 afterwards means nothing was applied, while 64 x 64 means the picture was
    // still sized after a bad member was passed over. With a scale of 1e-38 the size would be 64 /
    // 1e-38 = 6.4e39, above the largest float of about 3.4e38, so it is refused and logged.
    struct Row {
        const char* name;
        int tw, th;
        float scale;
        std::string json;
        size_t errors;
        Vector2 size;  // the size afterwards
    } rows[] = {
        {"not json", 64, 64, 1, "{oops", 1, {10, 10}},
        {"wrong member type: logged, the rest applied", 64, 64, 1, R"({"pivot":"middle"})", 1, {64, 64}},
        {"vector member not a number", 64, 64, 1, R"({"pivot":{"x":"left"}})", 1, {64, 64}},
        {"array form", 64, 64, 1, R"({"pivot":[0,1]})", 0, {64, 64}},
        {"size beyond float range", 64, 64, 1e-38f, R"({"pivot":{"x":0,"y":0}})", 1, {10, 10}},
        {"empty", 64, 64, 1, "", 0, {10, 10}},
    };
    for (const Row& r : rows) {
        logs.Clear();
        BF::RT_PS* p = Picture(r.tw, r.th);
        // The scale must be in place before the text is set, because the size is checked right
        // after that with no frame in between.
        canvas->scaleFactor(r.scale);
        p->text(r.json);
        auto* rt = static_cast<RectTransform*>(p->transform());
        EXPECT_EQ(Vector2(rt->sizeDelta), r.size) << r.name;
        // Only whether anything was logged is compared, not how many messages there were.
        EXPECT_EQ(logs.count() > 0, r.errors > 0) << r.name;
        Object::DestroyImmediate(p->sceneObject());
        // The canvas is shared by the rows, so the scale goes back to 1 before the next picture is
        // made.
        canvas->scaleFactor(1);
    }
}

}  // namespace
}  // namespace readtexttest
