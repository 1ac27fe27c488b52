/*
 * Checks how a device gets its performance class from a tab-separated table, its model, its
 * processor name and its clock frequency, along with the helpers for reading numbers from files,
 * finding an address and timing. The fixture's Device() fakes these inputs together: the system
 * facts, /proc/cpuinfo and the table stream. A test then calls Init() and reads type() and the
 * log. The inputs are static state shared by the process, so the fixture restores or clears them
 * when a test ends.
 */
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/startup/device/DeviceInfo.h"
#include "device/DeviceFiles.h"
#include "device/Java.h"
#include "device/Network.h"
#include "engine/system/SystemInfo.h"
#include "runtime/DateTime.h"

namespace {

using Type = BF::DeviceInfo::Type;

// A row names a model, or leaves the model empty and names a processor. Class 1 gives High, 2
// gives Medium and 3 gives Low; the Zero and Four rows lie just outside that range.
const char* kTable =
    "// model\tcpu\tclass\n"
    "\n"
    "Pad X\tSM8150\t3\n"        // a model row never matches by processor
    "\tSM8150\t1\n"
    "\tMT6765\t3\n"
    "Zero\t\t0\n"
    "Four\t\t4\n"
    "Phone A\t\t2\n";

class DeviceInfoTest : public startuptest::StartupTest {
protected:
    // The facts are copied before any override, so the destructor can put them back.
    DeviceInfoTest() : saved_(engine::SystemInfo::facts()) {}
    ~DeviceInfoTest() override {
        engine::SystemInfo::Override(saved_);
        device::DeviceFiles::SetReader(nullptr);
        BF::DeviceInfo::tableSource = nullptr;
    }
    // A device of this model, processor name and frequency, and this table (none: missing).
    void Device(const char* model, const char* hardware, int mhz, const char* table) {
        // Each call starts from the saved facts, not from the last override, so one case cannot
        // leak into the next.
        engine::SystemFacts f = saved_;
        f.deviceModel = model;
        f.deviceBrand = "Acme";
        f.processorFrequency = mhz;
        // Memory is given in megabytes: 6144 / 1024 is the 6.0 that ClassTable expects.
        f.systemMemorySize = 6144;
        engine::SystemInfo::Override(f);
        // The carriage return after the hardware name must be dropped by the reader, or the name
        // would not equal the one in the table.
        std::string cpuinfo = std::string("Processor\t: AArch64\nHardware\t: ") + hardware + "\r\nRevision\t: 0\n";
        device::DeviceFiles::SetReader([cpuinfo](const std::string& p) -> std::optional<std::string> {
            if (p == "/proc/cpuinfo") return cpuinfo;
            return std::nullopt;
        });
        std::string text = table ? table : "";
        bool present = table != nullptr;
        // The text is captured by value, so the source does not depend on this call's locals. A
        // null stream means a missing table, which is not the same as an empty one.
        BF::DeviceInfo::tableSource = [text, present]() -> rt::Ref<rt::Stream> {
            if (!present) return nullptr;
            return rt::MakeRef<rt::MemoryStream>(std::vector<uint8_t>(text.begin(), text.end()), false);
        };
    }

private:
    engine::SystemFacts saved_;
};

// When matched is false, no row applied: the frequency decides and one error is logged. The last
// two cases place the limit for High above 2790 MHz and no higher than 2800 MHz.
TEST_F(DeviceInfoTest, ClassTable) {
    struct Case {
        const char* model;
        const char* hardware;
        int mhz;
        Type expected;
        bool matched;
    } cases[] = {
        {"Pad X", "SM8150", 1800, Type::Low, true},                 // by model
        {"Other", "SM8150", 1800, Type::High, true},                // by processor
        {"Other", "Qualcomm Technologies, Inc SM8150", 1800, Type::High, true},
        {"Phone A", "Unknown", 1800, Type::Medium, true},           // by model, below processor rows
        {"Other", "MT6765", 3000, Type::Low, true},                 // a rule beats the frequency
        {"Zero", "", 1800, Type::Medium, true},                     // class 0: out of range
        {"Four", "", 3000, Type::Medium, true},                     // class 4: out of range
        {"Other", "Unknown", 2800, Type::High, false},              // no rule: 2.8 GHz is High
        {"Other", "Unknown", 2790, Type::Medium, false},
    };
    for (auto& c : cases) {
        log.Clear();
        Device(c.model, c.hardware, c.mhz, kTable);
        BF::DeviceInfo::Init();
        EXPECT_EQ(BF::DeviceInfo::type(), c.expected) << c.model << " " << c.hardware << " " << c.mhz;
        EXPECT_EQ(log.Errors("没有查找到匹配的信息!"), c.matched ? 0u : 1u) << c.model;
    }
    // The static fields still hold the last case, so 2790 MHz appears as 2.79 in the log line.
    EXPECT_EQ(BF::DeviceInfo::model, "Other");
    EXPECT_EQ(BF::DeviceInfo::brand, "Acme");
    EXPECT_FLOAT_EQ(BF::DeviceInfo::systemMemorySize, 6.0f);
    EXPECT_EQ(EngineLines(engine::LogType::Log,
                          "brand:Acme 当前手机型号为:Other cpuName:Unknown 匹配类型为:Medium cou_freq:2.79"),
              1u);
}

// The longer prefix goes only when a name follows it. With nothing after "Inc", just the leading
// "Qualcomm " is removed.
TEST_F(DeviceInfoTest, QualcommPrefixes) {
    struct Case {
        const char* hardware;
        const char* name;
    } cases[] = {
        {"Qualcomm Technologies, Inc SM8150", "SM8150"},
        {"Qualcomm SDM845", "SDM845"},
        {"Qualcomm Qualcomm X", "Qualcomm X"},  // only the first prefix goes
        {"Qualcomm Technologies, Inc", "Technologies, Inc"},
        {"MT6765", "MT6765"},
    };
    for (auto& c : cases) {
        Device("M", c.hardware, 1000, kTable);
        EXPECT_EQ(BF::DeviceInfo::GetCpuName(), c.name) << c.hardware;
    }
    // A cpuinfo text without a Hardware line gives an empty name.
    device::DeviceFiles::SetReader([](const std::string&) { return std::optional<std::string>("Processor\t: x\n"); });
    EXPECT_EQ(BF::DeviceInfo::GetCpuName(), "");
}

TEST_F(DeviceInfoTest, MissingOrDamagedTableGivesMedium) {
    Device("Phone A", "SM8150", 3000, nullptr);
    BF::DeviceInfo::Init();
    EXPECT_EQ(BF::DeviceInfo::type(), Type::High);  // no table: the frequency decides
    EXPECT_EQ(log.Errors("查找设备信息文件失败!"), 1u);

    log.Clear();
    // The model matches, but its class is no number. The exception is logged instead of leaving
    // Init, and the type is Medium.
    Device("Phone A", "SM8150", 1000, "Phone A\t\tx\n");
    BF::DeviceInfo::Init();
    EXPECT_EQ(BF::DeviceInfo::type(), Type::Medium);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "is not an integer"), 1u);

    log.Clear();
    Device("Phone A", "SM8150", 1000, "\xff\xfe\x00garbage\t\t\t\n\"unclosed\t1\n");
    BF::DeviceInfo::Init();
    EXPECT_EQ(BF::DeviceInfo::type(), Type::Medium);
    EXPECT_EQ(log.Errors("model:Phone A cpu:SM8150，没有查找到匹配的信息!"), 1u);
}

// Unreadable text, a reader that throws and a missing file all return 0, so only the log message
// tells them apart from a real zero.
TEST_F(DeviceInfoTest, FilesAndAddresses) {
    device::DeviceFiles::SetReader([](const std::string& p) -> std::optional<std::string> {
        if (p == "/a") return std::string("1804000");
        if (p == "/b") return std::string("fast");
        if (p == "/c") throw std::runtime_error("EIO");
        return std::nullopt;
    });
    EXPECT_EQ(BF::DeviceInfo::IntParseByFile("/a"), 1804000);
    EXPECT_EQ(BF::DeviceInfo::IntParseByFile("/b"), 0);
    EXPECT_EQ(log.Errors("file:/b text:fast int parse error!"), 1u);
    EXPECT_EQ(BF::DeviceInfo::IntParseByFile("/c"), 0);
    EXPECT_EQ(log.Errors("file:/c errir!"), 1u);
    EXPECT_EQ(BF::DeviceInfo::IntParseByFile("/d"), 0);
    EXPECT_EQ(log.Errors("file:/d not find!"), 1u);

    // The first entry of the list is returned. A list holding only a loopback address gives an
    // empty string.
    device::Network::SetHostAddresses(std::vector<std::string>{"10.0.0.5", "fe80::1", "192.168.1.1"});
    EXPECT_EQ(BF::DeviceInfo::GetAddressIP(), "10.0.0.5");
    device::Network::SetHostAddresses(std::vector<std::string>{"127.0.1.1"});
    EXPECT_EQ(BF::DeviceInfo::GetAddressIP(), "");
    // The fixture does not reset the addresses, so the test has to do it.
    device::Network::SetHostAddresses(std::nullopt);
}

// A tick is 100 ns, so 15,000,000 ticks are 1.5 s and 2,500 are 0.25 ms. delayLastMS() counts from
// the previous reading, delayMS() from the start (1500 + 0.25), and renew() returns the total in
// seconds before starting again from zero.
TEST(TimeCheckTest, MarksOnAManualClock) {
    int64_t now = rt::DateTime(2026, 1, 1).Ticks();
    // The clock reads now by reference, so adding to now moves time on. It must be removed before
    // this local goes out of scope.
    rt::testing::SetNow([&] { return rt::DateTime(now); });
    BF::TimeCheck t(true);
    now += 15'000'000;  // 1.5 s
    EXPECT_FLOAT_EQ(t.delay(), 1.5f);
    now += 2'500;  // 0.25 ms
    EXPECT_FLOAT_EQ(t.delayLastMS(), 0.25f);
    EXPECT_FLOAT_EQ(t.delayMS(), 1500.25f);
    EXPECT_FLOAT_EQ(t.renew(), 1.50025f);
    EXPECT_FLOAT_EQ(t.delay(), 0.0f);
    BF::TimeCheck idle(false);
    EXPECT_EQ(idle.time, 0);
    rt::testing::SetNow(nullptr);
}

}  // namespace
