// Message types by short name, module names, protocol comments and Copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodecFixture.h"
#include "LogCapture.h"
#include "app/host/ILHelp.h"
#include "net/connection/NetMgr.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtoComment.h"
#include "runtime/BinaryWriter.h"
#include "runtime/Builder.h"

namespace {

// The reset test registers this as TQ.Module.All, so the lookup by name succeeds and the failure
// has to come from the width of the field.
struct BadModuleAll : rt::Instance {
    static inline int64_t Wide = 1;  // not a 32-bit integer
};

using namespace BF::Network;
using NetProto::Help;

class NetProtoHelpTest : public ::testing::Test {
protected:
    void SetUp() override { nettest::Install(); }
    // Packet::toString prints from the loaded comments, so one left for module 1, command 7 would
    // turn "cmdid:7" into "cmdid:7(登录)" in the module name test.
    void TearDown() override { ProtoComment::Clear(); }
    testsupport::LogCapture log;
};

TEST_F(NetProtoHelpTest, LooksTypesUpByShortNameWithFrameworkTypesFirst) {
    EXPECT_EQ(Help::Get("Dup")->FullName(), "BF.NetProto.Dup");
    EXPECT_EQ(Help::Get("Point")->FullName(), "TQ.NetProto.Point");
    EXPECT_EQ(Help::Get("Missing"), nullptr);
    EXPECT_EQ(Help::Get("All"), nullptr);  // TQ.Module is not a message namespace
    // The part after the last dot decides: "com.game.proto.Point" is looked up as "Point", and a
    // name without a dot is used whole.
    EXPECT_EQ(Help::GetByDef("com.game.proto.Point"), Help::Get("Point"));
    EXPECT_EQ(Help::GetByDef("Point"), Help::Get("Point"));
    EXPECT_EQ(Help::GetByDef("a.b.Missing"), nullptr);
}

TEST_F(NetProtoHelpTest, ModuleNamesComeFromTheStaticFieldsOfTheModuleType) {
    EXPECT_EQ(Help::GetModuleName(1), "Login");
    EXPECT_EQ(Help::GetModuleName(2), "Store");  // a later field with the same id replaces the earlier
    EXPECT_EQ(Help::GetModuleName(5), "Wide");   // the id taken as 16 bits
    // An id without a name comes back as its decimal text until SetModuleName gives it one.
    EXPECT_EQ(Help::GetModuleName(-3), "-3");
    Help::SetModuleName(-3, "Neg");
    EXPECT_EQ(Help::GetModuleName(-3), "Neg");
    EXPECT_EQ(Packet::toString(1, 7, 42), "module:Login, cmdid:7 sn:42");
}

TEST_F(NetProtoHelpTest, ResetTypeFailsWithoutAUsableModuleType) {
    // Initialised once per process, so a repeated run of the test reuses the registered module
    // instead of adding it again.
    static const rt::Module* badModule = [] {
        rt::ModuleBuilder m("NetCodecBadModules");
        rt::Class<BadModuleAll>(m, "TQ.Module.All").StaticField("Wide", &BadModuleAll::Wide);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    // With an empty type list the module type can't be found; the second Init supplies one whose
    // field has 64 bits. Both resets must fail without touching the tables in use.
    zel::IL::Help::Init({});
    EXPECT_THROW(Help::ResetType(), std::exception);
    zel::IL::Help::Init(badModule->Types());
    EXPECT_THROW(Help::ResetType(), std::exception);
    // The tables of the last good reset stay.
    EXPECT_EQ(Help::GetModuleName(1), "Login");
}

// Builds the bytes that ProtoComment::Load reads: a 16-bit count, then module, command and text
// per entry. The count is narrowed to int16_t, so it holds for up to 32767 entries.
std::vector<uint8_t> CommentFile(const std::vector<std::tuple<int16_t, int16_t, std::string>>& entries) {
    rt::MemoryStream stream;
    rt::BinaryWriter w(stream);
    w.Write(int16_t(entries.size()));
    for (const auto& [m, c, text] : entries) {
        w.Write(m);
        w.Write(c);
        w.Write(std::string_view(text));
    }
    return stream.ToArray();
}

TEST_F(NetProtoHelpTest, CommentsLoadOnceAndRepeatedKeysAreLoggedAndSkipped) {
    const auto bytes = CommentFile({{1, 7, "登录"}, {2, 3, "shop"}, {1, 7, "again"}});
    // Load has to start from an empty table: with the entries of the first round still there, the
    // second would find three repeated keys and log three errors instead of one.
    for (int round = 0; round < 2; ++round) {
        log.Clear();
        rt::MemoryStream s{std::span<const uint8_t>(bytes)};
        ProtoComment::Load(s);
        // One repeat in the file each time; nothing left over from the round before.
        EXPECT_EQ(log.Errors("重复注释 module:Login(1) cmdid:7"), 1u);
        EXPECT_EQ(log.Errors(), 1u);
    }
    // The first text of a repeated key is kept, not "again".
    EXPECT_EQ(ProtoComment::GetComment(1, 7).value_or(""), "登录");
    EXPECT_EQ(ProtoComment::GetComment(2, 3).value_or(""), "shop");
    EXPECT_FALSE(ProtoComment::GetComment(2, 4));
    EXPECT_EQ(Packet::toString(1, 7, 0), "module:Login, cmdid:7(登录) sn:0");

    // Losing three bytes cuts into "again", the text of the last entry. The count still promises
    // three entries, so Load runs out of data.
    auto cut = bytes;
    cut.resize(cut.size() - 3);
    rt::MemoryStream s{std::span<const uint8_t>(cut)};
    EXPECT_THROW(ProtoComment::Load(s), std::exception);
}

TEST_F(NetProtoHelpTest, CommentsComeFromTheDataFilesOfTheResourceSet) {
    // Without a resource set there is no file and the comments stay.
    const auto bytes = CommentFile({{3, 1, "x"}});
    rt::MemoryStream s{std::span<const uint8_t>(bytes)};
    ProtoComment::Load(s);
    ProtoComment::Load();
    EXPECT_EQ(ProtoComment::GetComment(3, 1).value_or(""), "x");
}

TEST_F(NetProtoHelpTest, CopyFollowsTheKindOfValue) {
    // Copy runs such a function on the elements of a container; doubling shows in the result that
    // it was applied.
    auto identity = [](const rt::Object& o) { return o; };
    auto twice = [](const rt::Object& o) { return rt::Object(o.As<int32_t>() * 2); };

    auto empty = rt::ArrayOf<int32_t>::New(0);
    const rt::Object emptyObj(empty);
    // An empty array comes back as the same object, so a caller can't count on getting a separate
    // one.
    EXPECT_EQ(Help::Copy(emptyObj, twice).RawAddress(), emptyObj.RawAddress());

    auto list = rt::ListOf<int32_t>::New();
    for (int v : {1, 2, 3}) list.Add(v);
    // A filled list gives a new list of the same runtime type holding the function's results: 1,
    // 2, 3 become 2, 4, 6.
    const rt::Object copied = Help::Copy(rt::Object(list), twice);
    const rt::List* out = rt::AsList(copied);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, list.Raw().get());
    EXPECT_EQ(copied.GetType(), rt::Object(list).GetType());
    ASSERT_EQ(out->Count(), 3u);
    EXPECT_EQ(out->Get(2).As<int32_t>(), 6);

    auto arr = rt::ArrayOf<int32_t>::New(2);
    arr.Set(1, 5);
    const rt::Object arrCopy = Help::Copy(rt::Object(arr), twice);
    const rt::Array* arrOut = rt::AsArray(arrCopy);
    ASSERT_NE(arrOut, nullptr);
    EXPECT_EQ(arrOut->Get(1).As<int32_t>(), 10);

    auto map = rt::DictionaryOf<int32_t, std::string>::New();
    map.Set(1, "a");
    const rt::Object mapCopy = Help::Copy(rt::Object(map), identity);
    const rt::Dictionary* mapOut = rt::AsDictionary(mapCopy);
    ASSERT_NE(mapOut, nullptr);
    EXPECT_EQ(mapOut->Get(rt::Object(1)).StringRef(), "a");

    EXPECT_EQ(Help::Copy(rt::Object(std::string("s")), identity).StringRef(), "s");
    EXPECT_EQ(Help::Copy(rt::Object(7), identity).As<int32_t>(), 7);
    // A class instance that is neither string nor container is not copied: the result is null and
    // an error is logged.
    EXPECT_TRUE(Help::Copy(rt::Object(rt::New<nettest::Point>()), identity).IsNull());
    EXPECT_EQ(log.Errors("Copy type is class!"), 1u);

    EXPECT_FALSE(Help::CopyString({}));
    auto names = rt::ListOf<std::string>::New();
    names.Add("a");
    auto namesCopy = Help::CopyString(names);
    EXPECT_NE(namesCopy.Raw().get(), names.Raw().get());
    EXPECT_EQ(namesCopy[0], "a");
}

TEST_F(NetProtoHelpTest, SendDataMapsAreReused) {
    auto map = Help::send_data();
    map->Set(rt::Object(std::string("k")), rt::Object(1));
    // Free gives the dictionary back for reuse. The old pointer serves here to compare addresses;
    // writing through it after this would change the next user's data.
    Help::Free(map);
    auto again = Help::send_data();
    EXPECT_EQ(again.get(), map.get());
    EXPECT_EQ(again->Count(), 0u);
    // The second map has not been freed, so this call has to get a different one.
    EXPECT_NE(Help::send_data().get(), map.get());
}

// The key holds the module in its upper 16 bits and the command in the lower 16: 1 and 2 give
// 0x10002. A command of -2 must enter as 0xFFFE, or its sign bits would overwrite the module
// 0x7FFF. Get returns 16-bit values, so command 0x8000 comes back as -32768.
TEST(NetMgrKeys, CombineAndGetAreInverse) {
    struct Case {
        int32_t module, cmd, key;
    } cases[] = {{1, 2, 0x10002}, {-1, -1, -1}, {0x7FFF, -2, 0x7FFFFFFE}, {-3, 0x8000, int32_t(0xFFFD8000)}};
    for (const auto& c : cases) {
        EXPECT_EQ(NetMgr::Combine(c.module, c.cmd), c.key);
        int16_t m = 0, cmd = 0;
        NetMgr::Get(c.key, m, cmd);
        EXPECT_EQ(m, int16_t(c.module));
        EXPECT_EQ(cmd, int16_t(c.cmd));
    }
}

}  // namespace
