// The on-demand store: which files start-up fetches, addresses, downloads
// with their checks, retries and the network dialog, archives that serve
// identical copies, the deferred list save, and the resource set built over
// the store. Stores are served by the loopback update server.
#include <gtest/gtest.h>

#include <filesystem>

#include "HttpServers.h"
#include "UpdateFixture.h"
#include "core/lang/ILang.h"
#include "core/lang/Lang.h"
#include "core/timers/IGetTime.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/UtilityFile.h"
#include "device/Network.h"
#include "engine/gui/GUI.h"
#include "engine/input/Input.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IAB.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/MicroendStoreWriter.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/CheckVersion.h"
#include "resources/update/VersionCheckInfo.h"
#include "runtime/GZipStream.h"

namespace {

namespace fs = std::filesystem;
using BF::FileList;
using BF::MicroendPack;
using Type = MicroendPack::Type;
using Reach = device::NetworkReachability;

// Kept at file level because the timer receives Now as a plain function, which cannot carry state.
// One second is 10,000,000 ticks, and the fixture sets the clock to zero for each test.
int64_t s_now = 0;  // the main timer's clock (ticks)
int64_t Now() {
    return s_now;
}

uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// The "crc32" entry of an archive is a row of such groups, one per file.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// A language at a chosen index.
class IndexLang final : public BF::ILang {
public:
    // Only the index matters to these tests: it is compared with the number in names such as
    // Data/Language/2/a.txt.
    explicit IndexLang(int32_t i) : i_(i) {}
    std::string code() const override { return "test"; }
    std::string To(std::string_view v) override { return std::string(v); }
    bool isDone() const override { return true; }
    void Release() override {}
    engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::English; }
    int32_t index() const override { return i_; }

private:
    int32_t i_;
};

// The dialogs the store asked for, through the two slots.
struct Dialogs {
    struct Shown {
        std::string form, title, message, ok;
        MicroendPack::Action onOk;
    };
    // Grows with each dialog shown, oldest first. Tests compare its size to prove that several
    // failures share one dialog.
    std::vector<Shown> shown;
    // Answers for the two slots. A slot that returns false says its form is not available, and the
    // store then turns to another form.
    bool serviceUp = true, startUp = true;
    void Install() {
        // Both lambdas keep a pointer to this object. The fixture clears the slots in its
        // destructor body, which runs before this member is destroyed.
        MicroendPack::Slots::serviceDialog = [this](MicroendPack::DialogUse, const std::string& t,
                                                    const std::string& m, const std::string& o,
                                                    MicroendPack::Action a) {
            if (!serviceUp) return false;
            shown.push_back({"service", t, m, o, std::move(a)});
            return true;
        };
        MicroendPack::Slots::startDialog = [this](MicroendPack::DialogUse, const std::string& t,
                                                  const std::string& m, const std::string& o,
                                                  MicroendPack::Action a) {
            if (!startUp) return false;
            shown.push_back({"start", t, m, o, std::move(a)});
            return true;
        };
    }
    void PressLast() {
        ASSERT_FALSE(shown.empty());
        // Copies the action before running it. The action may lead to another dialog, which adds
        // to `shown` and can move its elements while the stored function is still executing.
        auto a = shown.back().onOk;
        a();
    }
};

class Store : public updatetest::FlowTest {
protected:
    // Puts the main timer on the manual clock and clears the store's static state before anything
    // else. Both roots end in a slash because file names are joined to them directly.
    Store() {
        BF::MainTimer::CreateInstance();
        BF::MainTimer::Instance()->GetTime(std::make_shared<BF::TimeGet>(&Now));
        s_now = 0;
        ResetStatics();
        device::Network::internetReachability(Reach::ReachableViaLocalAreaNetwork);
        local = dir / "local/";
        serverRoot = server->url("store/");
    }
    ~Store() override {
        // The store goes first: it may still have a pending save on the main timer, which is
        // released further down.
        store.reset();
        ResetStatics();
        BF::MainTimer::ReleaseInstance();
        BF::Lang::SetLang(nullptr);
        device::Network::internetReachability(Reach::ReachableViaLocalAreaNetwork);
    }
    // These hooks and switches are static and outlive a test. Called at both ends of a test, so
    // one that stops halfway leaves nothing behind for the next.
    static void ResetStatics() {
        MicroendPack::ResetNetCheck();
        MicroendPack::Slots::Clear();
        MicroendPack::toURL = nullptr;
        MicroendPack::sIsUseHashCode = false;
        BF::ResourcesPack::s_InitMicroend = nullptr;
    }
    // One frame on both clocks.
    void Tick(double seconds = 0.02) {
        // The engine frame comes before the timers, and both clocks advance by the same amount:
        // the default of 0.02 s is 200,000 ticks. Delays driven by either clock therefore stay in
        // step.
        Frame(seconds);
        s_now += int64_t(seconds * 1e7);
        BF::MainTimer::Instance()->CheckTimer();
    }
    template <class P>
    bool Until(P ready, int most = 3000) {
        // Each round takes a millisecond of real time for the server and 0.02 s on the manual
        // clocks. A full wait of 3000 rounds is thus 60 s of manual time, enough for the
        // ten-second stall rule to act within it.
        for (int i = 0; i < most; ++i) {
            if (ready()) return true;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ready();
    }
    bool Run(rt::Routine task, int most = 3000) {
        // Drives a routine one step per frame until it ends. False means that it was still running
        // after `most` steps, so callers wrap the call in an expectation.
        for (int i = 0; i < most; ++i) {
            if (!task.MoveNext()) return true;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Publishes a file on the server's store (and its list and version).
    void Publish(const std::string& name, const std::string& bytes, bool compress = false,
                 const std::string& folder = "store") {
        // WriteFile also enters the file in `list`, which keeps growing over the test, and
        // WriteList then publishes the whole list again. To publish into a fresh folder, a test
        // must empty `list` first, or the new folder would list files it does not hold.
        BF::MicroendStoreWriter::WriteFile(dir / ("server/" + folder), name, bytes, compress, list);
        BF::MicroendStoreWriter::WriteList(dir / ("server/" + folder), list);
    }
    // A store knowing every published file as `Server`, without a start-up.
    MicroendPack& Known() {
        // Skips Init, so no list or version is requested and the server's record shows nothing but
        // the downloads a test causes. Each published file counts as not yet fetched.
        store = std::make_shared<MicroendPack>();
        store->SetRoots(local, serverRoot);
        list.fileToCrc32.ForEach(
            [&](const std::string& n, const FileList::InfoRef& i) { store->SetRecord(n, Type::Server, i); });
        return *store;
    }
    struct Answer {
        int calls = 0;
        std::optional<std::string> path;
        int32_t offset = 0, length = 0;
    };
    std::shared_ptr<Answer> Fetch(const std::string& name) {
        // The answer is shared with the callback because it may come many frames later. A `calls`
        // of 0 means still waiting, and an empty `path` after a call means that no file can be
        // given.
        auto a = std::make_shared<Answer>();
        store->Find(name, [a](const std::optional<std::string>& p, int32_t o, int32_t l) {
            ++a->calls;
            a->path = p;
            a->offset = o;
            a->length = l;
        });
        return a;
    }
    std::vector<devserver::RequestRecord> Asked(const std::string& path) {
        return server->Requests("store/" + path);
    }
    bool Init(bool isDownAll, std::vector<std::unique_ptr<BF::Archive>> archives = {}) {
        // Keeps a store the test has set up already and makes one otherwise. If the callback is
        // not called at all, the result counts as false.
        if (!store) store = std::make_shared<MicroendPack>();
        std::optional<bool> result;
        EXPECT_TRUE(Run(
            store->Init(isDownAll, std::move(archives), local, serverRoot, [&](bool ok) { result = ok; })));
        return result.value_or(false);
    }
    // An archive of the entries with a CRC entry, at `version`.
    std::unique_ptr<BF::Archive> Pack(const std::string& file, const packtest::Entries& entries,
                                      const std::string& version, bool crcEntry = true) {
        // Builds the archive file with one CRC per entry, in the order of the entries, and adds
        // the "crc32" entry last so that it does not cover itself. Without that entry the archive
        // cannot prove what its copies contain, which several tests need.
        packtest::Entries all = entries;
        if (crcEntry) {
            std::string crcs;
            for (auto& [n, c] : entries) crcs += Le32(CrcOf(c));
            all.push_back({"crc32", crcs});
        }
        packtest::MakeArchive(dir / file, all);
        auto a = std::make_unique<BF::Archive>(dir / file, 0);
        a->InitDefault();
        a->SetCurrentVersion(BF::Version(version));
        return a;
    }

    FileList list;
    std::string local, serverRoot;
    std::shared_ptr<MicroendPack> store;
    Dialogs dialogs;
};

// ---------------------------------------------------------------------------
// Which files start-up fetches

TEST_F(Store, NeededFilesByModeLanguageAndConfig) {
    // Files at the root and under Data/ are needed at start-up, others only when everything is to
    // be downloaded. With IsNeedAllLanguage set to "false" a language folder counts only if its
    // number is the current index, even in a full download. A resoruce_config given by the server
    // info saves the file, except in a full download.
    struct Case {
        const char* name;
        bool isDownAll;
        bool allLanguages;
        bool infoHasConfig;
        bool needed;
    } cases[] = {
        {"c.txt", false, true, false, true},
        {"Other/b.txt", false, true, false, false},
        {"Other/b.txt", true, true, false, true},
        {"Data/a.txt", false, true, false, true},
        {"Data/Language/2/a.txt", false, false, false, true},
        {"Data/Language/3/a.txt", false, false, false, false},
        {"Data/Language/2/a.txt", true, false, false, true},
        {"Data/Language/3/a.txt", true, false, false, false},
        {"Data/Language/3/a.txt", true, true, false, true},
        {"resoruce_config", false, true, false, true},
        {"resoruce_config", false, true, true, false},
        {"resoruce_config", true, true, true, true},
    };
    BF::Lang::SetLang(std::make_shared<IndexLang>(2));
    auto info = rt::MakeRef<BF::ABServerInfo>();
    BF::ABServerInfo::SetCurrent(info);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.isDownAll ? " all" : " some"));
        info->customValues = std::map<std::string, std::string>{};
        if (!c.allLanguages) (*info->customValues)["IsNeedAllLanguage"] = "false";
        if (c.infoHasConfig) (*info->customValues)["resoruce_config"] = "1.0.0";
        MicroendPack pack;
        pack.SetRecord(c.name, Type::Server, std::make_shared<const FileList::Info>(10, 1, 0, 0));
        // A local file of the same size stands beside the one under test. It must add neither an
        // entry nor its 10 bytes, so the expected total is 10 or 0 and not 20.
        pack.SetRecord("Data/local.txt", Type::Local, std::make_shared<const FileList::Info>(10, 1, 0, 0));
        std::vector<MicroendPack::ResRef> needs;
        const int64_t total = pack.GetNeedFiles(needs, c.isDownAll);
        EXPECT_EQ(needs.size(), c.needed ? 1u : 0u);
        EXPECT_EQ(total, c.needed ? 10 : 0);
        if (c.needed) {
            EXPECT_EQ(std::get<std::string>(needs[0]->res), c.name);
        }
    }
}

// The third file is compressed to 5 bytes and counts with those, the others with their full 2^30.
// The sum is 2147483653, just above the largest signed 32-bit value of 2147483647, so the total
// has to be kept in 64 bits.
TEST_F(Store, NeededTotalCountsCompressedBytesAndPassesTwoGiB) {
    MicroendPack pack;
    for (int i = 0; i < 3; ++i)
        pack.SetRecord("Data/" + std::to_string(i), Type::Server,
                       std::make_shared<const FileList::Info>(1 << 30, 1, i == 2 ? 5 : 0, 0));
    std::vector<MicroendPack::ResRef> needs;
    EXPECT_EQ(pack.GetNeedFiles(needs, true), int64_t(2) * (1 << 30) + 5);
}

TEST_F(Store, StartUpFetchesOnlyTheNeededFilesAndASecondRunNothing) {
    BF::Lang::SetLang(std::make_shared<IndexLang>(2));
    // Current language 2 and a configuration supplied by the server info leave three of the six
    // files below to fetch. Data/a.txt is published compressed, which is why it is asked for under
    // zip/.
    UseInfo("IsNeedAllLanguage=false\nresoruce_config=1.0.0\n");
    for (const char* n : {"c.txt", "Other/b.txt", "Data/a.txt", "Data/Language/2/a.txt",
                          "Data/Language/3/a.txt", "resoruce_config"})
        Publish(n, std::string("bytes of ") + n, std::string(n) == "Data/a.txt");
    ASSERT_TRUE(Init(false));
    for (const char* n : {"c.txt", "zip/Data/a.txt", "Data/Language/2/a.txt"})
        EXPECT_EQ(Asked(n).size(), 1u) << n;
    for (const char* n : {"Other/b.txt", "Data/Language/3/a.txt", "resoruce_config"})
        EXPECT_TRUE(Asked(n).empty()) << n;
    EXPECT_EQ(packtest::ReadFile(local + "Data/a.txt"), "bytes of Data/a.txt");

    // Other/b.txt on first use.
    auto b = Fetch("Other/b.txt");
    ASSERT_TRUE(Until([&] { return b->calls == 1; }));
    EXPECT_EQ(b->path, local + "Other/b.txt");
    EXPECT_EQ(packtest::ReadFile(*b->path), "bytes of Other/b.txt");

    // The list goes out with the save timer; a second run fetches nothing.
    Tick(10.0);
    store.reset();
    server->ClearRequests();
    ASSERT_TRUE(Init(false));
    // The saved list carries the server's version, so the version file alone settles that nothing
    // changed and even the list is not requested again.
    for (auto& r : server->Requests()) EXPECT_TRUE(r.path == "store/version.txt") << r.path;
    EXPECT_EQ(store->resList().Find("Other/b.txt")->record->type, Type::Local);
}

// The question appears from 1048576 bytes on, one byte less goes through unasked. An unreachable
// network is treated like mobile data, while a local network or a quiet update suppresses the
// question.
TEST_F(Store, MobileDataQuestionFromOneMebibyte) {
    struct Case {
        Reach reach;
        bool quiet;
        int64_t bytes;
        bool asks;
    } cases[] = {
        {Reach::ReachableViaCarrierDataNetwork, false, 1048576, true},
        {Reach::NotReachable, false, 1048576, true},
        {Reach::ReachableViaCarrierDataNetwork, false, 1048575, false},
        {Reach::ReachableViaLocalAreaNetwork, false, 1048576, false},
        {Reach::ReachableViaCarrierDataNetwork, true, 1048576, false},
    };
    dialogs.Install();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // A folder of its own for each case keeps the recorded requests and the local files apart,
        // so an earlier case cannot satisfy a later one.
        const std::string folder = "store" + std::to_string(n++);
        list = FileList();
        Publish("big.bin", std::string(size_t(c.bytes), 'x'), false, folder);
        auto info = rt::MakeRef<BF::ABServerInfo>();
        info->isQuietUpdate = c.quiet;
        BF::ABServerInfo::SetCurrent(info);
        device::Network::internetReachability(c.reach);
        dialogs.shown.clear();
        store = std::make_shared<MicroendPack>();
        std::optional<bool> result;
        // Stepped by hand and not through Run, because the test has to look at the dialog and
        // press its button between two steps.
        rt::Routine init = store->Init(false, {}, dir / ("local" + folder + "/"), server->url(folder + "/"),
                                       [&](bool ok) { result = ok; });
        bool ended = false, pressed = false;
        for (int i = 0; i < 3000 && !ended; ++i) {
            ended = !init.MoveNext();
            if (!dialogs.shown.empty() && !pressed) {
                EXPECT_EQ(dialogs.shown[0].form, "start");
                EXPECT_EQ(dialogs.shown[0].title, BF::ABServerInfo::current()->mobileTitle);
                EXPECT_EQ(dialogs.shown[0].ok, BF::ABServerInfo::current()->mobileDataBtn);
                // Nothing is fetched while the question is open.
                EXPECT_TRUE(server->Requests(folder + "/big.bin").empty());
                // Presses only on each fifth step, so a question that appears at step 12 is
                // answered at step 14. The frames between give the check above several chances to
                // catch a request made too early.
                if (i % 5 == 4) {
                    pressed = true;
                    dialogs.PressLast();
                }
            }
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, true);
        EXPECT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u);
    }
}

// Each form of the box gone without its button: the start-up goes on as if
// it had been pressed, within a few frames, and says so.
TEST_F(Store, AMobileDataQuestionGoneWithoutItsButtonCountsAsAnswered) {
    engine::Screen::SetResolution(800, 600);
    dialogs.Install();
    bool up = true;
    // The store polls this slot to learn whether its dialog is still visible. Turning `up` to
    // false imitates a box that disappeared without running its action.
    MicroendPack::Slots::serviceDialogShown = [&](MicroendPack::DialogUse u) {
        EXPECT_EQ(u, MicroendPack::DialogUse::Box);
        return up;
    };
    MicroendPack::Slots::startDialogShown = MicroendPack::Slots::serviceDialogShown;
    const struct {
        const char* form;
        bool service, start;
    } cases[] = {{"start", true, true}, {"service", true, false}, {"fallback", false, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string folder = "gone" + std::to_string(n++);
        list = FileList();
        Publish("big.bin", std::string(size_t(1048576), 'x'), false, folder);
        BF::ABServerInfo::SetCurrent(rt::MakeRef<BF::ABServerInfo>());
        device::Network::internetReachability(Reach::ReachableViaCarrierDataNetwork);
        dialogs.shown.clear();
        dialogs.serviceUp = c.service;
        dialogs.startUp = c.start;
        up = true;
        store = std::make_shared<MicroendPack>();
        std::optional<bool> result;
        rt::Routine init = store->Init(false, {}, dir / ("local" + folder + "/"), server->url(folder + "/"),
                                       [&](bool ok) { result = ok; });
        // The service and start forms are recorded in `dialogs`, whereas the fallback box exists
        // only as a scene object and has to be looked up by name.
        auto asked = [&] {
            return c.service || c.start ? !dialogs.shown.empty()
                                        : engine::SceneObject::Find("netcheckgui") != nullptr;
        };
        bool ended = false;
        for (int i = 0; i < 3000 && !ended && !asked(); ++i) {
            ended = !init.MoveNext();
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(asked());
        if (c.service || c.start) {
            EXPECT_EQ(dialogs.shown[0].form, c.start ? "start" : "service");
        }
        for (int i = 0; i < 5; ++i) {
            // Five steps with the box up must neither end the routine nor send a request; the
            // check after the loop confirms the second part.
            ASSERT_TRUE(init.MoveNext());  // waits while the box is up
            Tick();
        }
        EXPECT_TRUE(server->Requests(folder + "/big.bin").empty());
        // Torn down with its scene, or hidden from outside: no button ran.
        if (c.service || c.start)
            up = false;
        else
            engine::Object::DestroyImmediate(engine::SceneObject::Find("netcheckgui"));
        // At most three steps are allowed for noticing that the box is gone, so the log entry is
        // checked before the longer wait for the download.
        for (int i = 0; i < 3 && !ended; ++i) {
            ended = !init.MoveNext();
            Tick();
        }
        EXPECT_TRUE(log.Contains("went without its button; taken as"));
        // The remaining steps let the download finish. It counts as answered with yes, hence the
        // successful result and the request for big.bin.
        for (int i = 0; i < 3000 && !ended; ++i) {
            ended = !init.MoveNext();
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, true);
        EXPECT_FALSE(server->Requests(folder + "/big.bin").empty());
    }
    engine::Screen::Reset();
}

TEST_F(Store, WithoutTheStartSceneTheMobileDataQuestionUsesTheOtherForms) {
    // The start scene is gone: its progress answers false and its dialog too.
    std::vector<std::optional<std::string>> progress;
    // Returning false tells the store that no start scene takes the text. The recorded calls show
    // whether it keeps sending progress afterwards.
    MicroendPack::Slots::startProgress = [&](const std::optional<std::string>& text, float) {
        progress.push_back(text);
        return false;
    };
    dialogs.Install();
    dialogs.startUp = false;
    device::Network::internetReachability(Reach::ReachableViaCarrierDataNetwork);
    engine::Input::Reset();
    engine::Screen::SetResolution(800, 600);
    for (const bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "dialog service" : "immediate-mode box");
        const std::string folder = serviceUp ? "service" : "gui";
        list = FileList();
        Publish("big.bin", std::string(1048576, 'x'), false, folder);
        Publish("small.txt", "s", false, folder);
        BF::ABServerInfo::SetCurrent(rt::MakeRef<BF::ABServerInfo>());
        dialogs.serviceUp = serviceUp;
        dialogs.shown.clear();
        progress.clear();
        store = std::make_shared<MicroendPack>();
        std::optional<bool> result;
        rt::Routine init = store->Init(false, {}, dir / ("local" + folder + "/"), server->url(folder + "/"),
                                       [&](bool ok) { result = ok; });
        bool ended = false, answered = false;
        // Holds the step at which the fallback box was first seen, and -1 before that. The
        // scripted click counts its steps from here.
        int clickAt = -1;
        for (int i = 0; i < 3000 && !ended; ++i) {
            ended = !init.MoveNext();
            if (!answered && serviceUp && !dialogs.shown.empty()) {
                EXPECT_EQ(dialogs.shown[0].form, "service");
                EXPECT_EQ(dialogs.shown[0].title, BF::ABServerInfo::current()->mobileTitle);
                EXPECT_TRUE(server->Requests(folder + "/big.bin").empty());
                answered = true;
                dialogs.PressLast();
            }
            if (!answered && !serviceUp && clickAt < 0 && engine::SceneObject::Find("netcheckgui")) {
                EXPECT_TRUE(server->Requests(folder + "/big.bin").empty());
                clickAt = i;
            }
            if (!answered && clickAt >= 0) {
                // A scripted click on the box's button (the input y grows upwards).
                const int step = i - clickAt;
                // Moving, pressing and releasing are spread over three frames, since the box
                // handles input once per frame. The button covers x 300 to 500 and y 375 to 425 on
                // the 800 by 600 screen, so its centre is (400, 400), which is 200 when counted
                // from the bottom.
                if (step == 0) engine::InputSource::MouseMove({400, float(600 - 400)});
                if (step == 1) engine::InputSource::MouseButton(0, true);
                if (step == 2) {
                    engine::InputSource::MouseButton(0, false);
                    answered = true;
                }
            }
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, true);
        EXPECT_EQ(dialogs.shown.size(), serviceUp ? 1u : 0u);
        EXPECT_EQ(server->Requests(folder + "/big.bin").size(), 1u);
        // Only the probe reached the start scene: no progress lines.
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0], std::nullopt);
        EXPECT_EQ(engine::SceneObject::Find("netcheckgui"), nullptr);
    }
    engine::Input::Reset();
    engine::Screen::Reset();
}

// Covers a store without a version file and one whose version is not a number. In both cases the
// callback has to report false and the routine has to end, so the caller can offer a retry and is
// not left waiting.
TEST_F(Store, NoServerListEndsFalse) {
    std::optional<bool> result;
    store = std::make_shared<MicroendPack>();
    EXPECT_TRUE(Run(store->Init(true, {}, local, serverRoot, [&](bool ok) { result = ok; })));
    EXPECT_EQ(result, false);
    server->Put("store/version.txt", "not a number");
    result.reset();
    store = std::make_shared<MicroendPack>();
    EXPECT_TRUE(Run(store->Init(true, {}, local, serverRoot, [&](bool ok) { result = ok; })));
    EXPECT_EQ(result, false);
}

// ---------------------------------------------------------------------------
// Addresses

// The store's 32-bit string hash, written out here on its own.
uint32_t HashOf(std::u16string_view s) {
    // Multiplies by 33 and adds the top five bits as a signed number from -16 to 15; the cast
    // makes the shift extend the sign. For h = 0x80000000 the product wraps back to 0x80000000 and
    // -16 is added, giving 0x7FFFFFF0.
    auto mix = [](uint32_t h) { return h * 33u + uint32_t(int32_t(h) >> 27); };
    std::u16string u(s);
    // Zeros after the text let word() read a pair that begins on the last character. With three
    // characters the second pair consists of the third one and a zero.
    u.push_back(0);
    u.push_back(0);
    uint32_t h1 = 352654597u, h2 = 352654597u;
    auto word = [&](size_t i) { return uint32_t(u[i]) | uint32_t(u[i + 1]) << 16; };
    size_t i = 0;
    // Signed on purpose: it drops by 4 each round and can pass zero. Three characters leave -1,
    // where an unsigned count would wrap and keep the loop going.
    int64_t r = int64_t(s.size());
    // Takes four characters per round, the first pair into h1 and the second into h2. The ten
    // characters of Data/a.txt take two rounds, and the last two go into h1 below.
    for (; r > 2; i += 4, r -= 4) {
        h1 = mix(h1) ^ word(i);
        h2 = mix(h2) ^ word(i + 2);
    }
    if (r > 0) h1 = mix(h1) ^ word(i);
    return h1 + h2 * 1566083941u;
}

TEST_F(Store, AddressesPlainZippedAndHashed) {
    MicroendPack pack;
    pack.SetRoots(local, "http://s/");
    // The fields are size, CRC, compressed size and compressed CRC. A compressed size of 0 marks a
    // file that is served as it is; any other moves the address under zip/ or hc/z/.
    const FileList::Info plain(3, 1, 0, 0), zipped(3, 1, 2, 2);
    const std::string h = std::to_string(HashOf(u"Data/a.txt"));
    struct Case {
        bool hashed;
        const char* key;
        const FileList::Info* info;
        std::string url;
    } cases[] = {
        {false, "Data/a.txt", &plain, "http://s/Data/a.txt"},
        {false, "Data/a.txt", &zipped, "http://s/zip/Data/a.txt"},
        {true, "Data/a.txt", &plain, "http://s/hc/" + h},
        {true, "Data/a.txt", &zipped, "http://s/hc/z/" + h},
        {true, "resoruce_config", &plain, "http://s/resoruce_config"},
        {true, "resoruce_config", &zipped, "http://s/zip/resoruce_config"},
    };
    for (const Case& c : cases) {
        // With hashing on, the name is replaced by its hash in decimal. The entry resoruce_config
        // keeps its plain address in both modes, as the last two cases show.
        MicroendPack::sIsUseHashCode = c.hashed;
        EXPECT_EQ(pack.ToURL(c.key, *c.info), c.url);
    }
    // An installed toURL replaces the whole rule, the hash switch included: hashing is still on
    // from the last case, yet the plain name appears in the result.
    MicroendPack::toURL = [](MicroendPack& p, const std::string& k, const FileList::Info& i) {
        return p.serverRoot() + "own/" + k + (i.compress() ? ".gz" : "");
    };
    EXPECT_EQ(pack.ToURL("Data/a.txt", zipped), "http://s/own/Data/a.txt.gz");
}

// Joins the two sides of the scheme: the names under which the writer stores files have to be
// those the store asks for. The files land in the local folder under their readable names.
TEST_F(Store, HashedDownloadsFetchTheHashedNames) {
    MicroendPack::sIsUseHashCode = true;
    Publish("Data/a.txt", "plain hashed");
    Publish("Data/z.txt", std::string(5000, 'z'), true);
    Known();
    auto a = Fetch("Data/a.txt"), z = Fetch("Data/z.txt");
    ASSERT_TRUE(Until([&] { return a->calls && z->calls; }));
    EXPECT_EQ(Asked("hc/" + BF::MicroendStoreWriter::HashName("Data/a.txt")).size(), 1u);
    EXPECT_EQ(Asked("hc/z/" + BF::MicroendStoreWriter::HashName("Data/z.txt")).size(), 1u);
    EXPECT_EQ(packtest::ReadFile(local + "Data/z.txt"), std::string(5000, 'z'));
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(Store, LookupsOfServerLocalAbsentAndAfterRelease) {
    Publish("Data/s.txt", "12345");
    Known();
    // A local record needs both the file on disk and the entry in the store, so the test supplies
    // the two itself.
    packtest::WriteFile(local + "Data/l.txt", "local");
    store->SetRecord("Data/l.txt", Type::Local,
                     std::make_shared<const FileList::Info>(5, CrcOf("local"), 0, 0));

    int32_t offset = -1, length = -1;
    EXPECT_EQ(store->Find("Data/s.txt", offset, length), local + "Data/s.txt");  // its future path
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(fs::exists(local + "Data/s.txt"));
    // A file still on the server has no stream to open, but its length is known from the list and
    // is reported all the same.
    EXPECT_EQ(store->FindBaseStream("Data/s.txt", length), nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_TRUE(store->IsExistFile("Data/s.txt"));
    auto l = store->FindBaseStream("Data/l.txt", length);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(packtest::ReadAll(*l), "local");
    EXPECT_FALSE(store->Find("nope", offset, length));
    EXPECT_EQ(store->GetFileInfo("nope"), nullptr);

    // Release must empty each form of lookup, for files on the server and on disk alike. The
    // length goes back to 0 so that a caller does not go on with the value of an earlier answer.
    store->Release();
    for (const char* n : {"Data/s.txt", "Data/l.txt"}) {
        EXPECT_FALSE(store->Find(n, offset, length));
        EXPECT_EQ(length, 0);
        EXPECT_EQ(store->FindBaseStream(n, length), nullptr);
        EXPECT_FALSE(store->IsExistFile(n));
        EXPECT_EQ(store->GetFileInfo(n), nullptr);
        // After Release the callback is still called, at once and without a path. Dropping it
        // silently would leave the caller waiting.
        auto a = Fetch(n);
        EXPECT_EQ(a->calls, 1);
        EXPECT_FALSE(a->path);
    }
    int walked = 0;
    store->EachAllFile([&](const std::string&) { ++walked; });
    EXPECT_EQ(walked, 0);
    EXPECT_TRUE(server->Requests().empty());
}

// FindView and Find have to agree on presence, path, offset and length for a file on the server,
// on disk, in an archive and for an unknown name. The outputs start at -1 so that a value left
// unset is noticed.
TEST_F(Store, TheViewLookupAnswersAsFind) {
    Publish("Data/s.txt", "server");
    Publish("Data/l.txt", "local");
    Publish("Data/a.txt", "AAAA");
    Known();
    store->SetRecord("Data/l.txt", Type::Local, *list.fileToCrc32.Find("Data/l.txt"));
    std::vector<std::unique_ptr<BF::Archive>> archives;
    archives.push_back(Pack("v.awb", {{"Data/x.txt", "x"}, {"Data/a.txt", "AAAA"}}, "1.0.0"));
    store->InitByArchive(archives, true);
    // The first name is repeated at the end, after answers for other names and for a missing one,
    // so an answer that depends on what was asked before would differ.
    for (const char* name : {"Data/s.txt", "Data/l.txt", "Data/a.txt", "Data/none.txt", "Data/s.txt"}) {
        SCOPED_TRACE(name);
        int32_t offset = -1, length = -1, viewOffset = -1, viewLength = -1;
        const auto owned = store->Find(name, offset, length);
        const auto view = store->FindView(name, viewOffset, viewLength);
        ASSERT_EQ(view.has_value(), owned.has_value());
        if (view) {
            EXPECT_EQ(std::string(*view), *owned);
        }
        EXPECT_EQ(viewOffset, offset);
        EXPECT_EQ(viewLength, length);
    }
    int32_t offset = 0, length = 0;
    EXPECT_EQ(*store->FindView("Data/a.txt", offset, length), std::string(dir / "v.awb"));
    // Inside an archive the path is that of the archive file, so the offset is what leads to the
    // entry. An offset of 0 would point at the beginning of the archive.
    EXPECT_GT(offset, 0);
    EXPECT_EQ(*store->FindView("Data/s.txt", offset, length), local + "Data/s.txt");
    store->SetRoots(local + "moved/", serverRoot);  // a new store folder shows in the next answer
    EXPECT_EQ(*store->FindView("Data/l.txt", offset, length), local + "moved/Data/l.txt");
    store->Release();
    EXPECT_FALSE(store->FindView("Data/s.txt", offset, length));
    EXPECT_EQ(length, 0);
}

// Names from a list are joined to the store folder, so one with "..", a leading slash, a backslash
// or an empty part could lead elsewhere. Such names must be turned away when the record is set and
// not only when it is used.
TEST_F(Store, NamesThatLeaveTheStoreAreRefused) {
    MicroendPack pack;
    pack.SetRoots(local, serverRoot);
    for (const char* bad : {"../x.txt", "/etc/passwd", "Data/../../x", "a\\b", "Data//x", ""}) {
        pack.SetRecord(bad, Type::Server, std::make_shared<const FileList::Info>(1, 1, 0, 0));
        EXPECT_FALSE(pack.IsExistFile(bad)) << bad;
    }
    // The explicit length of 3 keeps the zero byte inside the name; taken as a C string it would
    // end after the first letter. With the six names above this makes at least seven refusals.
    pack.SetRecord(std::string("a\0b", 3), Type::Server, std::make_shared<const FileList::Info>(1, 1, 0, 0));
    EXPECT_EQ(pack.resList().Count(), 0u);
    EXPECT_GE(log.Errors("refused"), 7u);
}

// ---------------------------------------------------------------------------
// Downloads

TEST_F(Store, CompressedFilesAreUnpackedAndChecked) {
    const std::string text(70000, 'q');
    Publish("Data/q.txt", text, true);
    Known();
    auto a = Fetch("Data/q.txt");
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(a->path, local + "Data/q.txt");
    // The reported length is that of the unpacked file, not of the compressed bytes that were
    // transferred.
    EXPECT_EQ(a->length, 70000);
    EXPECT_EQ(packtest::ReadFile(local + "Data/q.txt"), text);
    EXPECT_EQ(store->resList().Find("Data/q.txt")->record->type, Type::Local);
    EXPECT_TRUE(store->currentList().has("Data/q.txt"));
    // Neither intermediate file may remain: the download as received, and its unpacked twin, which
    // is moved to the store folder only after its check.
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/q.txt.downing")));
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/q.txt.downing_decompress")));
}

// A broken connection counts as a failed try but keeps the bytes received, so the second request
// asks for byte 50000 onwards. The caller sees a single answer and nothing of the interruption.
TEST_F(Store, ACutDownloadResumesWithARange) {
    Publish("Data/r.bin", std::string(200000, 'r'));
    Known();
    server->SetFault("store/Data/r.bin", devserver::Fault::CutAfter, 50000, 1);
    auto a = Fetch("Data/r.bin");
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    auto asked = Asked("Data/r.bin");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Header("Range"), "");
    EXPECT_EQ(asked[1].Header("Range"), "bytes=50000-");
    EXPECT_EQ(packtest::ReadFile(local + "Data/r.bin"), std::string(200000, 'r'));
}

// A download cut earlier left part of the file: nginx is asked for the rest.
TEST_F(Store, APartFileResumesWithARangeFromNginx) {
    if (!testsupport::Nginx::Binary()) GTEST_SKIP() << "nginx is not installed";
    testsupport::Nginx nginx;
    std::string bytes(150000, '\0');
    // A pattern of 23 letters makes a shifted resume visible, which a run of one letter would
    // hide. Byte 60000, the first to be fetched, has to be the letter q, since 60000 leaves 16
    // when divided by 23.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
    BF::MicroendStoreWriter::WriteFile(nginx.root() + "/www/store", "Data/n.bin", bytes, false, list);
    serverRoot = nginx.url("store/");
    Known();
    // Puts the part file exactly where the store keeps unfinished downloads. The name and folder
    // must match, or the store would start from zero and send no range.
    packtest::WriteFile(Utility::GetUpdateTempPath("Data/n.bin.downing"), bytes.substr(0, 60000));
    auto a = Fetch("Data/n.bin");
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    auto asked = nginx.Requests("store/Data/n.bin");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].range, "bytes=60000-");
    EXPECT_EQ(asked[0].status, 206);
    EXPECT_EQ(packtest::ReadFile(local + "Data/n.bin"), bytes);
}

TEST_F(Store, AStallingServerCountsAsAFailedTry) {
    Publish("Data/st.bin", std::string(20000, 's'));
    Known();
    server->SetFault("store/Data/st.bin", devserver::Fault::Stall, 0, 1);
    auto a = Fetch("Data/st.bin");
    // Waits until the server has the request before the clock jumps, so the silence is counted
    // against a running download.
    ASSERT_TRUE(Until([&] { return !Asked("Data/st.bin").empty(); }));
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(a->calls, 0);
    Tick(11.0);  // past the ten-second stall rule
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(Asked("Data/st.bin").size(), 2u);
    EXPECT_EQ(packtest::ReadFile(local + "Data/st.bin"), std::string(20000, 's'));
}

// Bytes that fail the CRC cannot serve as a beginning to resume from. The file is deleted, and the
// second request therefore carries no Range header, unlike after a cut.
TEST_F(Store, WrongBytesAreDeletedAndFetchedFromZero) {
    Publish("Data/w.bin", std::string(30000, 'w'));
    Known();
    server->SetFault("store/Data/w.bin", devserver::Fault::WrongBytes, 100, 1);
    auto a = Fetch("Data/w.bin");
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    auto asked = Asked("Data/w.bin");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].Header("Range"), "");
    EXPECT_EQ(log.Errors("downCrc32:"), 1u);
    EXPECT_EQ(packtest::ReadFile(local + "Data/w.bin"), std::string(30000, 'w'));
}

TEST_F(Store, UnpackingStopsPastTheExpectedSize) {
    // Three MiB of one letter shrink to a small gzip, so the size before unpacking says little
    // about the size after it. The limit has to be applied while the data is written.
    const std::string big(3 << 20, 'b');
    auto gz =
        rt::GZipCompress(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    const std::string in = dir / "big.gz", out = dir / "big.out";
    packtest::WriteFile(in, std::string_view(reinterpret_cast<const char*>(gz.data()), gz.size()));
    std::vector<uint8_t> buffer(MicroendPack::kDecompressBytes);
    EXPECT_FALSE(MicroendPack::UnpackBounded(in, out, buffer, 1000));
    // One byte beyond the limit of 1000 is enough to know that the content is too long, so at most
    // 1001 may reach the disk.
    EXPECT_LE(fs::file_size(out), 1001u);
    auto whole = MicroendPack::UnpackBounded(in, out, buffer, int64_t(big.size()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size, int64_t(big.size()));
    EXPECT_EQ(whole->crc32, CrcOf(big));

    // Damaged gzip: none, and nothing is served.
    packtest::WriteFile(in, std::string_view(reinterpret_cast<const char*>(gz.data()), gz.size() / 2));
    EXPECT_FALSE(MicroendPack::UnpackBounded(in, out, buffer, int64_t(big.size())));

    // Through the store: a record that claims 1000 bytes never gets the file.
    Publish("Data/big.txt", big, true);
    Known();
    const FileList::Info* real = list.Get("Data/big.txt");
    // The compressed size and CRC are the true ones, so the download itself passes its check. Only
    // the unpacked size of 1000 is untrue, which leaves the failure to the unpacking step.
    store->SetRecord("Data/big.txt", Type::Server,
                     std::make_shared<const FileList::Info>(1000, CrcOf(big.substr(0, 1000)),
                                                            real->compressSize, real->compressCrc32));
    dialogs.Install();
    auto a = Fetch("Data/big.txt");
    ASSERT_TRUE(Until([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(a->calls, 0);
    // One entry per try: the quiet tries are used up after three, and then the dialog asks the
    // user.
    EXPECT_EQ(log.Errors("解压检验出错!"), 3u);
    EXPECT_FALSE(fs::exists(local + "Data/big.txt"));
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/big.txt.downing_decompress")));
}

TEST_F(Store, AnUnpackThatThrowsCountsAsAFailedTry) {
    Publish("Data/u.txt", std::string(4000, 'u'), true);
    Known();
    dialogs.Install();
    // The unpacked twin cannot be created: a folder with a file stands there.
    const std::string twin = Utility::GetUpdateTempPath("Data/u.txt.downing_decompress");
    // Creates a folder under the name of the file to be unpacked. As it is not empty, neither
    // opening the path for writing nor simply removing it can succeed, and the unpacking throws.
    packtest::WriteFile(twin + "/in the way", "x");
    auto a = Fetch("Data/u.txt");
    ASSERT_TRUE(Until([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(Asked("zip/Data/u.txt").size(), 3u);
    fs::remove_all(twin);
    // The obstacle is gone by now, so the single try that follows the button succeeds. This shows
    // that an exception does not end the download for good.
    dialogs.PressLast();
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(packtest::ReadFile(local + "Data/u.txt"), std::string(4000, 'u'));
}

TEST_F(Store, ASecondRequestJoinsTheRunningDownload) {
    Publish("Data/j.bin", std::string(100000, 'j'));
    Known();
    auto a = Fetch("Data/j.bin");
    // One frame lets the first download start, so the second request really meets a running one.
    // Both callers must get their own callback from a single transfer.
    Tick();
    auto b = Fetch("Data/j.bin");
    EXPECT_EQ(store->downloadsRunning(), 1u);
    ASSERT_TRUE(Until([&] { return a->calls && b->calls; }));
    EXPECT_EQ(Asked("Data/j.bin").size(), 1u);
    EXPECT_EQ(a->path, b->path);
    EXPECT_EQ(a->calls + b->calls, 2);
    // Now local: answered at once.
    auto c = Fetch("Data/j.bin");
    EXPECT_EQ(c->calls, 1);
    EXPECT_EQ(Asked("Data/j.bin").size(), 1u);
}

// Each file has three tries of its own before it joins the queue. The files fail at different
// moments and with different errors, but whatever queues while a dialog is open waits for that
// same dialog.
TEST_F(Store, ThreeQuietTriesThenTheDialogForEveryFurtherFailure) {
    Publish("Data/f1.txt", "one");
    Publish("Data/f2.txt", "two");
    Known();
    dialogs.Install();
    server->SetFault("store/Data/f1.txt", devserver::Fault::NotFound);
    server->SetFault("store/Data/f2.txt", devserver::Fault::ServerError);
    auto one = Fetch("Data/f1.txt"), two = Fetch("Data/f2.txt");
    ASSERT_TRUE(Until([&] { return MicroendPack::NetCheckQueued() == 2; }));
    EXPECT_EQ(Asked("Data/f1.txt").size(), 3u);
    EXPECT_EQ(Asked("Data/f2.txt").size(), 3u);
    ASSERT_EQ(dialogs.shown.size(), 1u);  // one dialog for both
    EXPECT_EQ(dialogs.shown[0].form, "service");
    EXPECT_EQ(dialogs.shown[0].title, "资源更新");
    EXPECT_EQ(dialogs.shown[0].message, "资源下载失败，请检查网络之后重试");
    EXPECT_EQ(dialogs.shown[0].ok, "确定");
    // Twenty frames without a press must cause no request; the tries resume only after the user's
    // answer.
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(Asked("Data/f1.txt").size(), 3u);  // waits for the user

    // OK: one more try of each, which fails and asks again.
    dialogs.PressLast();
    // After the button each file gets one try and not another three, so the counts go from 3 to 4
    // before the second dialog appears.
    ASSERT_TRUE(Until([&] { return dialogs.shown.size() == 2 && MicroendPack::NetCheckQueued() == 2; }));
    EXPECT_EQ(Asked("Data/f1.txt").size(), 4u);
    EXPECT_EQ(Asked("Data/f2.txt").size(), 4u);

    server->ClearFaults();
    dialogs.PressLast();
    ASSERT_TRUE(Until([&] { return one->calls && two->calls; }));
    EXPECT_EQ(packtest::ReadFile(*one->path), "one");
    EXPECT_EQ(packtest::ReadFile(*two->path), "two");
    EXPECT_FALSE(MicroendPack::IsNetDialogShown());
}

// A download that ends at once: with an error, or with bytes that do not
// match their record.
class FailingDown final : public BF::IHttpDown {
public:
    // With `error` set it ends like a refused request. Without it, the download claims success
    // with 10 bytes and a CRC that has to be caught by the store's own check.
    FailingDown(std::string url, bool error) : url_(std::move(url)), error_(error) {}
    bool isDone() override { return true; }
    std::optional<std::string> error() const override {
        return error_ ? std::optional<std::string>("404") : std::nullopt;
    }
    const std::vector<uint8_t>* bytes() const override { return nullptr; }
    const std::string& url() const override { return url_; }
    int32_t bytesDownloaded() const override { return 10; }
    // 0xBAD is 2989, a CRC that the record of file 2988 in the test below also lists. That file is
    // marked as compressed, as 2988 divides by 3, and its compressed bytes are listed with CRC 7,
    // so the value does not match there either.
    uint32_t crc32() const override { return 0xBAD; }
    int64_t size() const override { return 10; }
    int32_t speed() const override { return 0; }
    float progress() const override { return 1; }
    void OnDispose() override {}

private:
    std::string url_;
    bool error_;
};

TEST_F(Store, ManyFailingFilesAreLoggedWaitForOneDialogAndAreNeverServed) {
    constexpr int kFiles = 100000;
    store = std::make_shared<MicroendPack>();
    store->SetRoots(local, serverRoot);
    for (int i = 0; i < kFiles; ++i)
        store->SetRecord(
            "Data/f" + std::to_string(i) + ".txt", Type::Server,
            std::make_shared<const FileList::Info>(10, 1u + uint32_t(i), i % 3 == 0 ? 8 : 0, 7u));
    dialogs.Install();
    // The folder for unfinished downloads. The hook below counts each target outside it, as
    // unchecked bytes must not be written straight into the store folder.
    const std::string temp = Utility::GetUpdateTempPath("");
    size_t tries = 0, outside = 0;
    auto saved = BF::HttpFactory::downfile;
    BF::HttpFactory::downfile = [&](const std::string& url, const std::string& file, int, bool) {
        ++tries;
        if (!file.starts_with(temp)) ++outside;
        // Even tries report an error and odd ones claim success with the wrong bytes. Tries 1, 9,
        // 17 and so on also leave a file, and being odd they are among those that claim success.
        const bool error = tries % 2 == 0;
        // Some leave ten bytes, not the listed ones, where the store would take them from.
        if (tries % 8 == 1) packtest::WriteFile(file, "wrongbytes");
        return BF::HttpDownRef(rt::MakeRef<FailingDown>(url, error));
    };
    size_t served = 0, answered = 0;
    for (int i = 0; i < kFiles; ++i)
        store->Find("Data/f" + std::to_string(i) + ".txt",
                    [&](const std::optional<std::string>& p, int32_t, int32_t) {
                        ++answered;
                        if (p) ++served;
                    });
    // Fifty frames have to be enough because the downloads end at once. Needing more would mean
    // that the work per frame is limited or grows with the number of files waiting.
    EXPECT_TRUE(Until([&] { return MicroendPack::NetCheckQueued() == size_t(kFiles); }, 50));
    EXPECT_EQ(tries, size_t(3 * kFiles));
    ASSERT_EQ(dialogs.shown.size(), 1u);  // one dialog for all of them
    EXPECT_EQ(log.Errors("tryCount:"), size_t(3 * kFiles));

    // OK: one more try each, failing again, and the dialog once more.
    dialogs.PressLast();
    EXPECT_TRUE(Until(
        [&] { return dialogs.shown.size() == 2 && MicroendPack::NetCheckQueued() == size_t(kFiles); }, 50));
    // 100000 files with three quiet tries and one after the button make 400000. None was answered,
    // so all of them still count as running downloads.
    EXPECT_EQ(tries, size_t(4 * kFiles));
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(answered, 0u);  // still waiting for the user, none answered with a file
    EXPECT_EQ(served, 0u);
    EXPECT_EQ(store->downloadsRunning(), size_t(kFiles));
    EXPECT_FALSE(fs::exists(local + "Data"));
    EXPECT_EQ(store->currentList().Count(), 0u);
    BF::HttpFactory::downfile = saved;
}

TEST_F(Store, AFailedMoveCountsAsAFailedTry) {
    Publish("Data/m/x.txt", "moved");
    Known();
    dialogs.Install();
    // The store folder cannot be made: a file stands where it should be.
    fs::create_directories(dir / "");
    // A plain file takes the place of the store folder, so the finished and checked download
    // cannot be moved to its destination.
    packtest::WriteFile(dir / "local", "in the way");
    auto a = Fetch("Data/m/x.txt");
    ASSERT_TRUE(Until([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(Asked("Data/m/x.txt").size(), 3u);
    // A download that could not be moved is deleted. The next try fetches it anew and does not
    // continue a file that is already complete.
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/m/x.txt.downing")));
    fs::remove(dir / "local");
    dialogs.PressLast();
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(packtest::ReadFile(local + "Data/m/x.txt"), "moved");
}

// The lookup index through its growth: every name is found with its own
// answer, names never added are absent, and a name set again stays one entry.
TEST_F(Store, EveryNameIsFoundThroughTheIndexGrowth) {
    store = std::make_shared<MicroendPack>();
    store->SetRoots(local, serverRoot);
    constexpr int kNames = 5000;
    // Multiplying by 7919 modulo the prime 100003 scatters the numbers without repeating any below
    // 5000 names. The index thus grows through an irregular order and not a rising one.
    auto nameOf = [](int i) { return "Data/n/" + std::to_string(i * 7919 % 100003) + ".bytes"; };
    for (int i = 0; i < kNames; ++i)
        store->SetRecord(nameOf(i), Type::Local, std::make_shared<const FileList::Info>(i, 1, 0, 0));
    // Sets the eighth name a second time, with another type and size 70 in place of 7. The count
    // must stay at 5000 and the lookups below must see the newer record.
    store->SetRecord(nameOf(7), Type::Server, std::make_shared<const FileList::Info>(70, 1, 0, 0));
    EXPECT_EQ(store->resList().Count(), size_t(kNames));
    int wrong = 0;
    for (int i = 0; i < kNames; ++i) {
        int32_t offset = -1, length = -1;
        auto view = store->FindView(nameOf(i), offset, length);
        // Each record has its own number as its size, so a lookup that lands on a neighbour's
        // entry is noticed by the length even if the path looks right.
        if (!view || *view != local + nameOf(i) || length != (i == 7 ? 70 : i) ||
            !store->IsExistFile(nameOf(i)))
            ++wrong;
        // Names that were not added, one in another folder and one a letter longer than a real
        // name, must not be found by a partial match.
        if (store->IsExistFile("Data/m/" + std::to_string(i)) || store->IsExistFile(nameOf(i) + "x")) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store->resList().Find(nameOf(7))->record->type, Type::Server);
}

// Every lookup form answers a record's current state: after the download
// that makes it `Local`, and after a late archive that takes it.
TEST_F(Store, LookupsFollowTheRecordThroughADownloadAndALateArchive) {
    Publish("Data/s.txt", "server");
    Known();
    struct Want {
        std::string path;
        int32_t offset, length;
        bool immediate;  // the callback lookup answers at once (no download)
    };
    // Checks all lookup forms against one expectation and returns the callback's answer. Fetch
    // inside it starts a download when the record is still on the server, so the caller has to
    // wait for that answer before going on.
    auto expect = [&](const Want& w) {
        int32_t offset = -1, length = -1;
        EXPECT_EQ(store->Find("Data/s.txt", offset, length), w.path);
        EXPECT_EQ(offset, w.offset);
        EXPECT_EQ(length, w.length);
        offset = length = -1;
        EXPECT_EQ(store->FindView("Data/s.txt", offset, length), w.path);
        EXPECT_EQ(offset, w.offset);
        EXPECT_EQ(length, w.length);
        const size_t asked = Asked("Data/s.txt").size();
        auto a = Fetch("Data/s.txt");
        EXPECT_EQ(a->calls, w.immediate ? 1 : 0);
        if (w.immediate) {
            EXPECT_EQ(a->path, w.path);
            EXPECT_EQ(a->offset, w.offset);
            EXPECT_EQ(a->length, w.length);
            // An immediate answer must come from what is on disk or in the archive; the number of
            // requests may not rise.
            EXPECT_EQ(Asked("Data/s.txt").size(), asked);
        }
        return a;
    };
    auto first = expect({local + "Data/s.txt", 0, 6, false});  // its future path; fetching
    ASSERT_TRUE(Until([&] { return first->calls == 1; }));
    expect({local + "Data/s.txt", 0, 6, true});
    int32_t length = 0;
    auto stream = store->FindBaseStream("Data/s.txt", length);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(packtest::ReadAll(*stream), "server");

    auto pack = Pack("late.awb", {{"Data/x.txt", "x"}, {"Data/s.txt", "server"}}, "1.0.0");
    store->SetByArchive(pack.get());
    ASSERT_EQ(store->resList().Find("Data/s.txt")->record->type, Type::Archive);
    // The offset is read from the record itself, and the other lookups are then held against it.
    // This way the test does not depend on the layout of the archive file.
    int32_t packOffset = 0;
    {
        int32_t ignored = 0;
        auto owned = store->resList()
                         .Find("Data/s.txt")
                         ->record->GetDiskFile(local, "Data/s.txt", packOffset, ignored);
        ASSERT_EQ(owned, pack->data_file());
    }
    EXPECT_GT(packOffset, 0);
    expect({pack->data_file(), packOffset, 6, true});
}

// A needed file an archive takes while start-up fetches the ones before it
// keeps its copy's place and is not fetched.
TEST_F(Store, ANeededFileTakenByAnArchiveDuringStartUpKeepsItsCopy) {
    Publish("Data/a.txt", "AAAA");
    Publish("Data/b.txt", "BBBB");
    // The first file stalls once, which keeps start-up busy with it while the second is still
    // waiting its turn. That is the gap in which the archive can take over Data/b.txt.
    server->SetFault("store/Data/a.txt", devserver::Fault::Stall, 0, 1);
    store = std::make_shared<MicroendPack>();
    std::optional<bool> result;
    rt::Routine task = store->Init(false, {}, local, serverRoot, [&](bool ok) { result = ok; });
    for (int i = 0; i < 3000 && Asked("Data/a.txt").empty(); ++i) {
        ASSERT_TRUE(task.MoveNext());
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(Asked("Data/a.txt").empty());
    auto pack = Pack("p.awb", {{"Data/b.txt", "BBBB"}}, "1.0.0");
    store->SetByArchive(pack.get());
    // Jumps past the ten seconds so the stalled try fails and the next one is served. Start-up
    // then reaches b.txt with the list of needs it made before the archive came.
    Tick(11.0);  // past the stall rule: a is fetched again
    ASSERT_TRUE(Run(std::move(task)));
    EXPECT_EQ(result, true);
    // The list of needs still named b.txt, so its record has to be looked at again just before
    // fetching.
    EXPECT_TRUE(Asked("Data/b.txt").empty());
    int32_t offset = 0, length = 0;
    EXPECT_EQ(store->FindView("Data/b.txt", offset, length), pack->data_file());
    auto b = store->FindBaseStream("Data/b.txt", length);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(packtest::ReadAll(*b), "BBBB");
}

TEST_F(Store, ARecordTurningArchiveDropsItsDownload) {
    Publish("Data/s.txt", "same bytes");
    Known();
    // Without a count the stall lasts for each request, so the answer further down can only come
    // from the archive and not from a retry.
    server->SetFault("store/Data/s.txt", devserver::Fault::Stall);
    auto a = Fetch("Data/s.txt");
    ASSERT_TRUE(Until([&] { return !Asked("Data/s.txt").empty(); }));
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(a->calls, 0);
    auto pack = Pack("p.awb", {{"Data/s.txt", "same bytes"}}, "1.0.0");
    store->SetByArchive(pack.get());
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    // The waiting caller is served from the archive, with the archive's path and the length of 10
    // for "same bytes". The abandoned download takes its temporary file with it.
    EXPECT_EQ(a->path, pack->data_file());
    EXPECT_EQ(a->length, 10);
    EXPECT_EQ(store->downloadsRunning(), 0u);
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/s.txt.downing")));
}

// The first change starts the ten-second save timer and later changes are written by the same
// save. Data/3 arrives after about half that time.
TEST_F(Store, OneListWritePerBurstAndChangesJoinThePendingSave) {
    for (const char* n : {"Data/1", "Data/2", "Data/3"}) Publish(n, n);
    Known();
    const std::string saved = local + "current_filelist.txt";
    auto one = Fetch("Data/1"), two = Fetch("Data/2");
    ASSERT_TRUE(Until([&] { return one->calls && two->calls; }));
    EXPECT_NE(store->timerId(), 0);
    Tick(5.0);
    EXPECT_FALSE(fs::exists(saved));
    auto three = Fetch("Data/3");  // while the save is pending: it does not postpone it
    // Limited to 200 frames, or 4 s of manual time, so this wait alone does not use up what is
    // left of the ten seconds.
    ASSERT_TRUE(Until([&] { return three->calls == 1; }, 200));
    // Now at least ten seconds have passed since the first change. Had Data/3 started the time
    // anew, only about five would have passed for it and the file would not exist yet.
    Tick(5.0);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(store->timerId(), 0);
    FileList back;
    back.Init(saved);
    EXPECT_EQ(back.Count(), 3u);
}

// ---------------------------------------------------------------------------
// Archives

TEST_F(Store, ArchivesServeIdenticalCopiesNewestFirst) {
    // Four files, each for one rule: a has two identical copies, b only an older identical one, c
    // none that can be proved, and l is already on disk.
    Publish("Data/a.txt", "AAAA");
    Publish("Data/b.txt", "BBBB");
    Publish("Data/c.txt", "CCCC");
    Publish("Data/l.txt", "LLLL");
    Known();
    packtest::WriteFile(local + "Data/l.txt", "LLLL");
    store->SetRecord("Data/l.txt", Type::Local,
                     list.fileToCrc32.Find("Data/l.txt") ? *list.fileToCrc32.Find("Data/l.txt") : nullptr);
    std::vector<std::unique_ptr<BF::Archive>> archives;
    archives.push_back(
        Pack("old.awb", {{"Data/a.txt", "AAAA"}, {"Data/b.txt", "BBBB"}, {"Data/l.txt", "LLLL"}}, "1.0.0"));
    archives.push_back(
        Pack("new.awb", {{"Data/a.txt", "AAAA"}, {"Data/b.txt", "bbbb"}, {"Data/c.txt", "CCC"}}, "1.0.1"));
    archives.push_back(Pack("bare.awb", {{"Data/c.txt", "CCCC"}}, "2.0.0", false));  // no index
    // The archives are handed over oldest first, so it is the version that puts new.awb before
    // old.awb and not the position in the list.
    store->InitByArchive(archives, true);

    int32_t offset = 0, length = 0;
    EXPECT_EQ(store->Find("Data/a.txt", offset, length), dir / "new.awb");
    // Being newer gives no right to serve a different file. The copy in new.awb has the same
    // length but other bytes, so the search goes on to the older archive.
    EXPECT_EQ(store->Find("Data/b.txt", offset, length), dir / "old.awb");  // the newer copy differs
    auto b = store->FindBaseStream("Data/b.txt", length);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(packtest::ReadAll(*b), "BBBB");
    // new.awb holds three bytes where four are listed. bare.awb holds the right bytes under the
    // highest version, but cannot prove it without an index and is passed over.
    EXPECT_EQ(store->resList().Find("Data/c.txt")->record->type, Type::Server);  // other size, and no index
    EXPECT_TRUE(log.Contains("不合法，没有包含索引文件！"));
    // The local copy an archive holds is gone from the folder and the list.
    EXPECT_EQ(store->resList().Find("Data/l.txt")->record->type, Type::Archive);
    EXPECT_FALSE(fs::exists(local + "Data/l.txt"));
    EXPECT_FALSE(store->currentList().has("Data/l.txt"));
}

TEST_F(Store, AnArchiveListStandsInForTheCrcEntryAndEqualVersionsKeepListOrder) {
    Publish("Data/a.txt", "AAAA");
    Known();
    // A file list inside the archive gives size and CRC for its entries, so the archive is
    // accepted although it has no "crc32" entry.
    FileList own;
    own.Add("Data/a.txt", FileList::Info(4, CrcOf("AAAA"), 0, 0));
    std::vector<std::unique_ptr<BF::Archive>> archives;
    archives.push_back(Pack("first.awb", {{"Data/a.txt", "AAAA"}, {"filelist.txt", own.SaveToText().value()}},
                            "1.0.0", false));
    archives.push_back(Pack("second.awb", {{"Data/a.txt", "AAAA"}}, "1.0.0"));
    store->InitByArchive(archives, false);
    int32_t offset = 0, length = 0;
    EXPECT_EQ(store->Find("Data/a.txt", offset, length), dir / "first.awb");
}

// ---------------------------------------------------------------------------
// The network dialog's three forms

TEST_F(Store, DialogFormsFallBackInOrder) {
    int ran = 0;
    dialogs.Install();
    // This dialog tries the service form first, then the start scene's, then the fallback box. The
    // question about mobile data begins with the start scene instead.
    MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].form, "service");
    dialogs.PressLast();
    EXPECT_EQ(ran, 1);

    dialogs.serviceUp = false;
    MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });
    MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });  // waits for the same dialog
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].form, "start");
    EXPECT_TRUE(MicroendPack::IsNetDialogShown());
    dialogs.PressLast();
    // One run from the first dialog and two from the second, whose single button runs both waiting
    // retries.
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(MicroendPack::IsNetDialogShown());
}

TEST_F(Store, TheFallbackBoxIsDrawnAndAClickRunsTheRetries) {
    engine::Input::Reset();
    engine::Screen::SetResolution(800, 600);
    int ran = 0;
    MicroendPack::BeginNetCheck("资源更新", "m", "确定", [&] { ++ran; });
    MicroendPack::BeginNetCheck("资源更新", "m", "确定", [&] { ++ran; });
    EXPECT_TRUE(MicroendPack::IsNetDialogShown());
    ASSERT_NE(engine::SceneObject::Find("netcheckgui"), nullptr);
    // The position is an offset of the rectangle's centre from the centre of the screen. For the
    // label x is 400 - 150 = 250 and y is 300 - 25 = 275; for the button x is 400 - 100 = 300 and
    // y is 300 + 100 - 25 = 375.
    const engine::Rect label = MicroendPack::ToScenePoint(0, 0, 300, 50, 800, 600);
    const engine::Rect button = MicroendPack::ToScenePoint(0, 100, 200, 50, 800, 600);
    EXPECT_EQ(label.x, 250);
    EXPECT_EQ(label.y, 275);
    EXPECT_EQ(button.x, 300);
    EXPECT_EQ(button.y, 375);
    // The box draws its label only during a frame, so one has to pass before the list of draws is
    // read.
    Tick();
    bool labelled = false;
    for (auto& d : engine::GUI::draws())
        if (d.kind == engine::GuiDrawKind::Label && d.text == "资源更新 m") labelled = true;
    EXPECT_TRUE(labelled);
    // Click the button's centre (the input y grows upwards).
    engine::InputSource::MouseMove({400, float(600 - 400)});
    Tick();
    engine::InputSource::MouseButton(0, true);
    Tick();
    engine::InputSource::MouseButton(0, false);
    Tick();
    // Another frame after the release gives the box time to disappear before the scene is searched
    // for it.
    Tick();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(MicroendPack::IsNetDialogShown());
    EXPECT_EQ(engine::SceneObject::Find("netcheckgui"), nullptr);
    engine::Input::Reset();
    engine::Screen::Reset();
}

// ---------------------------------------------------------------------------
// The resource set over the store

class StoreSet : public Store {
protected:
    // Runs the static initialisation with the server info `info`.
    bool RunSet(rt::Ref<BF::ABServerInfo> info) {
        // The store address and the current server info must be in place before the routine
        // starts, as it takes no arguments and reads both from there. Calling it again builds the
        // resource set anew.
        info->microend_url = serverRoot;
        BF::ABServerInfo::SetCurrent(info);
        return Run(BF::ResourcesPack::InitMicroend());
    }
};

TEST_F(StoreSet, UseHashCodeWords) {
    // Only this file is published because its address is the same with and without hashing, so
    // start-up succeeds whichever way the switch ends.
    Publish("resoruce_config", "1.0.0");
    struct Case {
        const char* words;
        // An empty word leaves the switch as it was, which is why it is tried from both sides.
        // "0", "0x" and "false" in any case turn it off, and the other words turn it on; "f" is
        // not read as short for false.
        bool before, after;
    } cases[] = {{"", true, true},    {"", false, false},     {"0", true, false},
                 {"0x", true, false}, {"false", true, false}, {"FaLsE", true, false},
                 {"1", false, true},  {"yes", false, true},   {"f", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        MicroendPack::sIsUseHashCode = c.before;
        auto info = rt::MakeRef<BF::ABServerInfo>();
        (*info->customValues)["useHashCode"] = c.words;
        ASSERT_TRUE(RunSet(info));
        EXPECT_EQ(MicroendPack::sIsUseHashCode, c.after);
        MicroendPack::sIsUseHashCode = false;
    }
}

TEST_F(StoreSet, ConfigFromTheServerInfoOrTheStore) {
    Publish("resoruce_config", "1.2.3");
    auto info = rt::MakeRef<BF::ABServerInfo>();
    info->isMicroendDownAll = true;
    ASSERT_TRUE(RunSet(info));
    auto pack = BF::ResourcesPack::Instance()->GetPack<MicroendPack>();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(BF::ResourcesPack::Instance()->config()->version, BF::Version("1.2.3"));

    (*info->customValues)["resoruce_config"] = "4.5.6";
    // The store still holds 1.2.3, but a version named in the server info takes precedence over
    // the file.
    ASSERT_TRUE(RunSet(info));
    EXPECT_EQ(BF::ResourcesPack::Instance()->config()->version, BF::Version("4.5.6"));
    EXPECT_TRUE(log.Contains("使用ABServerInfo当前的资源版本号:4.5.6!"));
}

// For the Smart type the missing expansion pack outweighs isMicroendDownAll, so Other/x.txt is not
// fetched. In the second run only the presence of the pack file matters to this decision; its
// content is no archive at all.
TEST_F(StoreSet, SmartWithoutTheExpansionPackFetchesOnlyTheStartFiles) {
    Publish("Other/x.txt", "x");
    Publish("Data/y.txt", "y");
    auto info = rt::MakeRef<BF::ABServerInfo>();
    info->assetType = BF::ABServerInfo::AssetType::Smart;
    info->isMicroendDownAll = true;
    ASSERT_TRUE(RunSet(info));
    EXPECT_TRUE(Asked("Other/x.txt").empty());
    EXPECT_EQ(Asked("Data/y.txt").size(), 1u);
    // With the expansion pack present the server info decides.
    packtest::WriteFile(BF::ResourcesPack::microend_patch_file(), "not an archive");
    ASSERT_TRUE(RunSet(info));
    EXPECT_EQ(Asked("Other/x.txt").size(), 1u);
}

// With equal versions the first pack is asked before the patch, otherwise the newer one. The
// choice shows in a.txt, which both packs hold in identical form.
TEST_F(StoreSet, ArchivesAreMatchedInListOrderFirstPackBeforeThePatch) {
    Publish("Data/a.txt", "AAAA");
    Publish("Data/b.txt", "BBBB");
    // Both local packs hold identical copies; the patch's b.txt differs.
    struct Case {
        const char *firstVersion, *patchVersion, *servesA;
    } cases[] = {
        {"1.0.0", "1.0.0", "first"},  // equal versions: list order
        {"1.0.0", "1.0.1", "patch"},  // the newer pack first
        {"1.0.2", "1.0.1", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firstVersion) + " / " + c.patchVersion);
        const std::string first = BF::ResourcesPack::microend_firstpack_file();
        const std::string patch = BF::ResourcesPack::microend_patch_file();
        // Builds a pack whose version is the content of its resoruce_config entry. The "crc32"
        // entry has to list the CRCs in the order of the three entries before it, or the copies
        // would fail the comparison with the list.
        auto pack = [&](const std::string& file, const std::string& version, const std::string& b) {
            packtest::MakeArchive(file,
                                  {{"Data/a.txt", "AAAA"},
                                   {"Data/b.txt", b},
                                   {"resoruce_config", version},
                                   {"crc32", Le32(CrcOf("AAAA")) + Le32(CrcOf(b)) + Le32(CrcOf(version))}});
        };
        pack(first, c.firstVersion, "BBBB");
        pack(patch, c.patchVersion, "bbbb");
        auto info = rt::MakeRef<BF::ABServerInfo>();
        ASSERT_TRUE(RunSet(info));
        auto store = BF::ResourcesPack::Instance()->GetPack<MicroendPack>();
        ASSERT_NE(store, nullptr);
        int32_t offset = 0, length = 0;
        EXPECT_EQ(store->Find("Data/a.txt", offset, length),
                  std::string(c.servesA) == "first" ? first : patch);
        EXPECT_EQ(store->Find("Data/b.txt", offset, length), first);  // the differing copy is never served
        EXPECT_TRUE(Asked("Data/a.txt").empty());
    }
}

TEST_F(StoreSet, AFailedStartBoxHiddenFromOutsideRetries) {
    dialogs.Install();
    dialogs.startUp = false;  // no start scene: the dialog service's box
    bool up = true;
    MicroendPack::Slots::serviceDialogShown = [&](MicroendPack::DialogUse) { return up; };
    auto info = rt::MakeRef<BF::ABServerInfo>();
    // Sets up what RunSet does but steps the routine by hand, because the test has to act while
    // the routine waits at its box.
    info->microend_url = serverRoot;
    BF::ABServerInfo::SetCurrent(info);
    rt::Routine set = BF::ResourcesPack::InitMicroend();
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = !set.MoveNext();
        if (dialogs.shown.size() == 1 && up) {
            EXPECT_EQ(dialogs.shown[0].form, "service");
            EXPECT_EQ(dialogs.shown[0].title, info->errorTitle);
            // Nothing was published before, which made the first start fail. The file appears just
            // before the box goes, so the retry that follows finds a list.
            Publish("Data/y.txt", "y");
            up = false;  // hidden from outside: no button ran
        }
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(log.Contains("went without its button; taken as"));
    EXPECT_TRUE(BF::ResourcesPack::IsExistFile("Data/y.txt"));
}

TEST_F(StoreSet, AFailedStartShowsTheBoxAndRetriesAfterItsButton) {
    dialogs.Install();
    auto info = rt::MakeRef<BF::ABServerInfo>();
    info->microend_url = serverRoot;
    BF::ABServerInfo::SetCurrent(info);
    rt::Routine set = BF::ResourcesPack::InitMicroend();
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = !set.MoveNext();
        // Publish adds an entry to `list`, so this block runs only once, although the dialog stays
        // in `shown` for the rest of the loop.
        if (dialogs.shown.size() == 1 && list.Count() == 0) {
            EXPECT_EQ(dialogs.shown[0].form, "start");
            EXPECT_EQ(dialogs.shown[0].title, info->errorTitle);
            EXPECT_EQ(dialogs.shown[0].message, info->errorContent);
            // While the failed start waits for an answer, no pack may be in place from which files
            // could be read.
            EXPECT_EQ(BF::ResourcesPack::Instance()->packRead(), nullptr);
            Publish("Data/y.txt", "y");
            dialogs.PressLast();
        }
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(BF::ResourcesPack::IsExistFile("Data/y.txt"));
}

// A bundle source that is done at once, without a bundle.
class DoneAB final : public BF::IAB {
public:
    // Being done without a bundle is enough here: the tested part ends when the source is opened,
    // and the load still reports its end.
    bool isDone() override { return true; }
    engine::AssetBundle* assetBundle() override { return nullptr; }
    void Unload() override {}
    void TryCloseStream() override {}
};

TEST_F(StoreSet, ABundleNotOnDiskIsFetchedBeforeItOpens) {
    Publish("AB/scene.ab", "bundle bytes");
    auto info = rt::MakeRef<BF::ABServerInfo>();
    ASSERT_TRUE(RunSet(info));  // not needed at start-up: only fetched on use
    EXPECT_TRUE(Asked("AB/scene.ab").empty());
    BF::TimerMgrObj::CreateInstance();
    auto saved = BF::ABFactory::CreateAB;
    std::vector<std::string> opened;
    // Takes the place of the bundle factory and checks at the moment of opening that the whole
    // file is already on disk. It also notes the path and length it was given.
    BF::ABFactory::CreateAB = [&](const std::string& file, int64_t, int64_t length) -> BF::IABPtr {
        EXPECT_EQ(packtest::ReadFile(file), "bundle bytes");  // on disk once it opens
        opened.push_back(file + ":" + std::to_string(length));
        return std::make_unique<DoneAB>();
    };
    BF::AssetManager::isMicroend = true;
    int ends = 0;
    BF::AssetBundleLoad::GetOrLoad("scene.ab", [&](engine::AssetBundle*) { ++ends; });
    // The file has yet to be downloaded, so nothing may be opened inside the call itself.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Until([&] {
        // Tick moves the engine and the main timer only. The frame callbacks of this other timer
        // manager have to be driven here, or the load would not end.
        BF::TimerMgrObj::Instance()->Update();
        return ends == 1;
    }));
    ASSERT_EQ(opened.size(), 1u);
    // The length after the colon is the 12 bytes of "bundle bytes".
    EXPECT_EQ(opened[0], ResourcesPath::MicroendPath() + "AB/scene.ab:12");
    EXPECT_EQ(Asked("AB/scene.ab").size(), 1u);
    BF::AssetBundleLoad::DestroyAll();
    BF::ABFactory::CreateAB = saved;
    BF::TimerMgrObj::ReleaseInstance();
}

TEST_F(StoreSet, InGameCheckAsksTheStore) {
    Publish("Data/a.txt", "a");
    auto info = rt::MakeRef<BF::ABServerInfo>();
    info->assetType = BF::ABServerInfo::AssetType::Microend;
    ASSERT_TRUE(RunSet(info));
    std::vector<std::string> shown;
    // Notes the title and drops the button's action, so the prompt stays unanswered. That is why
    // the second check must not reach its end.
    BF::CheckVersion::seams().showSingleBtn = [&](const std::string& t, const std::string&,
                                                  std::function<void()>) { shown.push_back(t); };
    BF::AssetManager::isMicroend = true;
    bool ended = false;
    BF::CheckVersion::CheckUpdate([&] { ended = true; });
    ASSERT_TRUE(Until([&] { return ended; }));  // same version: nothing to do
    EXPECT_TRUE(shown.empty());

    // Publishing another file writes a new list and version, so the store finds the server
    // different from what it started with.
    Publish("Data/b.txt", "b");  // the server changes
    ended = false;
    BF::CheckVersion::CheckUpdate([&] { ended = true; });
    ASSERT_TRUE(Until([&] { return !shown.empty(); }));
    EXPECT_FALSE(ended);
    // Puts the default hooks back, because the one above refers to the local `shown`.
    BF::CheckVersion::seams() = {};
}

// ---------------------------------------------------------------------------
// Faults mended

TEST_F(Store, SetByArchiveTakesOnlyIdenticalCopies) {
    Publish("Data/same.txt", "same");
    Publish("Data/crc.txt", "four");
    Publish("Data/size.txt", "five!");
    Publish("Data/kept.txt", "kept");
    Known();
    packtest::WriteFile(local + "Data/kept.txt", "kept");
    store->SetRecord("Data/kept.txt", Type::Local, *list.fileToCrc32.Find("Data/kept.txt"));
    // An archive that cannot show its CRCs changes nothing.
    auto bare = Pack("bare.awb", {{"Data/same.txt", "same"}}, "1.0.0", false);
    // Without an index the archive's bytes cannot be compared with the list, so even the identical
    // file stays assigned to the server.
    store->SetByArchive(bare.get());
    EXPECT_EQ(store->resList().Find("Data/same.txt")->record->type, Type::Server);
    EXPECT_TRUE(log.Contains("不合法，没有包含索引文件！"));

    // An archive that arrives later is measured by size and CRC. "FOUR" has the right length but
    // other bytes, "five" is one byte shorter than "five!", and only the other two entries are
    // taken over.
    auto late = Pack("late.awb",
                     {{"Data/same.txt", "same"},
                      {"Data/crc.txt", "FOUR"},
                      {"Data/size.txt", "five"},
                      {"Data/kept.txt", "kept"}},
                     "1.0.0");
    store->SetByArchive(late.get());
    const struct {
        const char* name;
        Type type;
    } cases[] = {{"Data/same.txt", Type::Archive},
                 {"Data/crc.txt", Type::Server},   // same size, other bytes
                 {"Data/size.txt", Type::Server},  // other size
                 {"Data/kept.txt", Type::Archive}};
    for (const auto& c : cases) EXPECT_EQ(store->resList().Find(c.name)->record->type, c.type) << c.name;
    // The differing copies are never served: a lookup still downloads the listed bytes.
    auto a = Fetch("Data/crc.txt");
    // The record for crc.txt still points to the server, so the lookup downloads "four" and does
    // not hand out the archive's "FOUR".
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(packtest::ReadFile(*a->path), "four");
    EXPECT_TRUE(fs::exists(local + "Data/kept.txt"));  // the store copy stays
}

// A download that keeps receiving: each poll adds `step` bytes, and it never
// ends by itself.
class EndlessDown final : public BF::IHttpDown {
public:
    // `resumed`: what a resumed file held before the request.
    EndlessDown(std::string url, int32_t step, int32_t resumed = 0)
        : url_(std::move(url)), step_(step), held_(resumed) {}
    // Asking for the state is what moves this download: each poll before disposal adds `step_`
    // bytes. After disposal the count stands still and shows how far the store let it go.
    bool isDone() override {
        if (!disposed) held_ += step_;
        return false;
    }
    std::optional<std::string> error() const override { return std::nullopt; }
    const std::vector<uint8_t>* bytes() const override { return nullptr; }
    const std::string& url() const override { return url_; }
    int32_t bytesDownloaded() const override { return held_; }
    uint32_t crc32() const override { return 0; }
    int64_t size() const override { return held_; }
    int32_t speed() const override { return 0; }
    float progress() const override { return 0; }
    void OnDispose() override { disposed = true; }
    bool disposed = false;

private:
    std::string url_;
    int32_t step_;
    int32_t held_;
};

TEST_F(Store, AServerSendingMoreThanListedIsCutOffEarly) {
    Publish("Data/huge.bin", std::string(5000, 'h'));
    Known();
    dialogs.Install();
    std::vector<rt::Ref<EndlessDown>> downs;
    auto saved = BF::HttpFactory::downfile;
    BF::HttpFactory::downfile = [&](const std::string& url, const std::string&, int, bool) {
        // Adds 1 MiB per poll against 5000 listed bytes, so the first poll is already over the
        // limit and each try must be cut there.
        downs.push_back(rt::MakeRef<EndlessDown>(url, 1 << 20));
        return BF::HttpDownRef(downs.back());
    };
    auto a = Fetch("Data/huge.bin");
    ASSERT_TRUE(Until([&] { return !dialogs.shown.empty(); }, 200)) << "the download was followed to no end";
    // The real downloader comes back before the button is pressed, so the retry reaches the server
    // and gets the listed 5000 bytes.
    BF::HttpFactory::downfile = saved;
    ASSERT_EQ(downs.size(), 3u);
    for (auto& d : downs) {
        EXPECT_TRUE(d->disposed);
        EXPECT_LE(d->bytesDownloaded(), 1 << 20);  // cut at the first poll past the listed size
    }
    EXPECT_EQ(log.Errors("more than the 5000 listed; cut off"), 3u);
    EXPECT_EQ(a->calls, 0);
    EXPECT_FALSE(fs::exists(Utility::GetUpdateTempPath("Data/huge.bin.downing")));

    // With the listed bytes served, the retry after the dialog succeeds.
    dialogs.PressLast();
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(packtest::ReadFile(local + "Data/huge.bin"), std::string(5000, 'h'));
}

TEST_F(Store, AnExcessIsNamedByWhereItCameFrom) {
    Publish("Data/left.bin", std::string(5000, 'l'));
    Publish("Data/more.bin", std::string(5000, 'm'));
    Known();
    dialogs.Install();
    const struct {
        // `resumed` bytes lie on disk before the request and `step` bytes arrive per poll. The log
        // must blame the leftover file when it alone is too long, and the server when the new
        // bytes go over: 3000 + 1048576 = 1051576. `notLogged` is the start of the wrong
        // explanation.
        const char* name;
        int32_t resumed, step;
        const char* logged;
        const char* notLogged;
    } cases[] = {
        // An older, longer unfinished file: the server sent nothing.
        {"Data/left.bin", 6000, 0,
         "the unfinished file kept from an earlier download holds 6000 bytes, more than the 5000 listed; "
         "deleted",
         "left.bin sent"},
        {"Data/more.bin", 3000, 1 << 20,
         "sent 1048576 bytes after 3000 resumed, 1051576 in all, more than the 5000 listed; cut off",
         "more.bin the unfinished file"},
    };
    auto saved = BF::HttpFactory::downfile;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string leftover = Utility::GetUpdateTempPath(std::string(c.name) + ".downing");
        fs::create_directories(fs::path(leftover).parent_path());
        // The leftover has to exist for real, because the test also expects it to be deleted and
        // not to be offered for another resume.
        packtest::WriteFile(leftover, std::string(size_t(c.resumed), 'x'));
        std::vector<rt::Ref<EndlessDown>> downs;
        BF::HttpFactory::downfile = [&](const std::string& url, const std::string&, int, bool) {
            downs.push_back(rt::MakeRef<EndlessDown>(url, c.step, c.resumed));
            return BF::HttpDownRef(downs.back());
        };
        // The file of the first case stays in the queue, so the second waits for the count to rise
        // above this value and not for a fixed number.
        const size_t queued = MicroendPack::NetCheckQueued();
        auto a = Fetch(c.name);
        ASSERT_TRUE(Until([&] { return MicroendPack::NetCheckQueued() > queued; }, 200));
        BF::HttpFactory::downfile = saved;
        EXPECT_EQ(downs.size(), 3u);  // one try each, as before
        EXPECT_EQ(log.Errors(c.logged), 3u);
        EXPECT_EQ(log.Errors(c.notLogged), 0u);
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_EQ(a->calls, 0);
    }
}

// A stream whose writes fail, as on a full disk.
class FullDisk final : public rt::Stream {
public:
    bool CanWrite() const noexcept override { return true; }
    // Throws the system error that a full disk would cause, so the failure comes from the output
    // while the gzip data is intact.
    void Write(std::span<const uint8_t>) override {
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
    }
};

TEST_F(Store, AFailedUnpackWriteIsNamedAsSuch) {
    const std::string text(50000, 'z');
    auto gz = rt::GZipCompress(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    rt::MemoryStream in(std::vector<uint8_t>(gz.begin(), gz.end()));
    FullDisk out;
    std::vector<uint8_t> buffer(4096);
    // Both failures return no result, so only the log tells them apart. A failed write must not be
    // reported as damaged data, which would send a reader looking at the download and not at the
    // disk.
    EXPECT_FALSE(MicroendPack::UnpackBounded(in, out, buffer, int64_t(text.size()), "in.gz", "out.txt"));
    EXPECT_EQ(log.Errors("writing out.txt failed, unpacking in.gz stopped"), 1u);
    EXPECT_EQ(log.Errors("damaged gzip"), 0u);

    // Damaged data is still named as damaged.
    rt::MemoryStream cut(std::vector<uint8_t>(gz.begin(), gz.begin() + std::ptrdiff_t(gz.size() / 2)));
    // Half of the same gzip and a working output reverse the roles: now the data is at fault and
    // the write is not.
    rt::MemoryStream sink;
    EXPECT_FALSE(MicroendPack::UnpackBounded(cut, sink, buffer, int64_t(text.size()), "cut.gz", "sink"));
    EXPECT_EQ(log.Errors("cut.gz is damaged gzip"), 1u);
}

TEST_F(Store, ADialogGoneWithoutItsButtonRunsTheRetries) {
    engine::Screen::SetResolution(800, 600);
    dialogs.Install();
    bool serviceUp = true, startUp = true;
    // The two answers can be switched off separately, so each case takes away the form it uses and
    // leaves the other one alone.
    MicroendPack::Slots::serviceDialogShown = [&](MicroendPack::DialogUse) { return serviceUp; };
    MicroendPack::Slots::startDialogShown = [&](MicroendPack::DialogUse) { return startUp; };
    const struct {
        const char* form;
        bool service, start;
    } cases[] = {{"service", true, true}, {"start", false, true}, {"fallback", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        dialogs.serviceUp = c.service;
        dialogs.startUp = c.start;
        // Both forms count as visible again at the start of each case; the case before has
        // switched one of them off.
        serviceUp = startUp = true;
        const size_t before = dialogs.shown.size();
        int ran = 0;
        MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });
        MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(ran, 0);  // waits while the dialog is up
        EXPECT_TRUE(MicroendPack::IsNetDialogShown());
        // Cancelled, closed or torn down: no button ran.
        if (c.service)
            serviceUp = false;
        else if (c.start)
            startUp = false;
        else
            engine::Object::DestroyImmediate(engine::SceneObject::Find("netcheckgui"));
        // Two frames are allowed for noticing that the dialog is gone. The retries then run as if
        // the button had been pressed, since nobody is left who could press it.
        Tick();
        Tick();
        EXPECT_EQ(ran, 2);
        EXPECT_FALSE(MicroendPack::IsNetDialogShown());
        EXPECT_EQ(MicroendPack::NetCheckQueued(), 0u);
        EXPECT_TRUE(log.Contains("the network dialog went without its button"));
        // The next failure puts a dialog up again.
        serviceUp = startUp = true;
        MicroendPack::BeginNetCheck("t", "m", "ok", [&] { ++ran; });
        EXPECT_TRUE(MicroendPack::IsNetDialogShown());
        // The service and start forms add two entries per case, one before and one after the
        // dialog went. The fallback box is no recorded dialog and adds none.
        EXPECT_EQ(dialogs.shown.size(), before + (c.service || c.start ? 2u : 0u));
        // Drops the retry still waiting, which refers to the local `ran`, and lets the next case
        // begin without an open dialog.
        MicroendPack::ResetNetCheck();
    }
    engine::Screen::Reset();
}

TEST_F(Store, ADownloadWaitingForAClosedDialogTriesAgain) {
    Publish("Data/c.txt", "closed");
    Known();
    dialogs.Install();
    bool up = true;
    MicroendPack::Slots::serviceDialogShown = [&](MicroendPack::DialogUse) { return up; };
    server->SetFault("store/Data/c.txt", devserver::Fault::NotFound);
    auto a = Fetch("Data/c.txt");
    ASSERT_TRUE(Until([&] { return MicroendPack::NetCheckQueued() == 1; }));
    // The server is healed before the dialog goes away, so the one try that follows succeeds and
    // no second dialog appears.
    server->ClearFaults();
    up = false;  // the user closes it
    ASSERT_TRUE(Until([&] { return a->calls == 1; }));
    EXPECT_EQ(packtest::ReadFile(*a->path), "closed");
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(Store, VersionCheckFailuresNameTheirCause) {
    Publish("Data/a.txt", "a");
    Known();
    struct Case {
        const char* cause;
        // Brings about the failure. It runs after the loop has undone the previous case, so
        // exactly one cause is active at a time.
        std::function<void()> arrange;
        const char* error;  // in the record's error
        const char* logged;
    };
    auto saved = BF::HttpFactory::downbytes;
    // Three stages can fail: the server's answer, the text it sends and the request itself. Each
    // must keep its own wording in the record and in the log.
    const Case cases[] = {
        {"status", [&] { server->SetFault("store/version.txt", devserver::Fault::NotFound); }, "404", "404"},
        {"text", [&] { packtest::WriteFile(dir / "server/store/version.txt", "not a number"); },
         "bad version text \"not a number\"", "is no number: \"not a number\""},
        {"network",
         [&] {
             BF::HttpFactory::downbytes = [](const std::string&, int, bool) -> BF::HttpDownRef {
                 throw std::runtime_error("no route to host");
             };
         },
         "the version check failed: no route to host", "failed: no route to host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // Takes back what the previous case changed: the server fault, the replaced downloader
        // and, by writing the list again, the overwritten version file.
        server->ClearFaults();
        BF::HttpFactory::downbytes = saved;
        BF::MicroendStoreWriter::WriteList(dir / "server/store", list);
        c.arrange();
        std::shared_ptr<BF::VersionCheckInfo> got;
        ASSERT_TRUE(Run(store->CheckVersion("", [&](std::shared_ptr<BF::VersionCheckInfo> v) { got = v; })));
        // Restored before the assertions, as a failed one leaves the test at once and would keep
        // the throwing downloader in the static slot.
        BF::HttpFactory::downbytes = saved;
        ASSERT_TRUE(got);
        ASSERT_TRUE(got->error);
        EXPECT_NE(got->error->find(c.error), std::string::npos) << *got->error;
        // An address that could not be read delivered no version text, so the record must not
        // complain about one.
        if (std::string(c.cause) != "text") {
            EXPECT_EQ(got->error->find("bad version text"), std::string::npos);
        }
        EXPECT_TRUE(log.Contains(c.logged));
        // A failed check must not pass for "same version", which would tell the caller that there
        // is nothing to update.
        EXPECT_FALSE(got->isSameVersion);
    }
}

}  // namespace
