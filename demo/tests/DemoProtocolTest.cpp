// The demo's game module against the demo's game catalogue: the message
// types the hot code declares, their field order and secret fields, the
// module ids, and the comment file the build writes from the catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "devserver/GameServer.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/SecretAttribute.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const rt::Module* DemoLogic() {
    static const rt::Module* module = [] {
        std::string error;
        auto payload = rt::ModuleFile::Unpack(ReadFile(DEMO_LOGIC_FILE), error);
        EXPECT_TRUE(payload) << error;
        if (!payload) return static_cast<const rt::Module*>(nullptr);
        auto r = rt::Registry::Instance().Load(*payload);
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return module;
}

std::string ShortName(const std::string& full) { return full.substr(full.rfind('.') + 1); }

}  // namespace

TEST(DemoProtocol, HotMessageTypesAndModuleIdsMatchTheCatalogue) {
    const auto catalogue = devserver::GameCatalogue::Load(DEMO_CATALOGUE);
    const rt::Module* logic = DemoLogic();
    ASSERT_TRUE(logic);

    std::set<std::string> described;
    for (const auto& t : catalogue.types) {
        const std::string name = ShortName(t.name);
        described.insert(name);
        const rt::Type* type = logic->FindType("TQ.NetProto." + name);
        ASSERT_TRUE(type) << name;
        std::vector<std::string> fields;
        for (const rt::FieldInfo* f : type->GetFields()) fields.push_back(f->Name());
        EXPECT_EQ(fields, t.fields) << name;
    }
    for (const rt::Type* type : logic->Types()) {
        if (type->Namespace() == "TQ.NetProto") {
            EXPECT_TRUE(described.count(type->Name())) << type->FullName() << " is not in the catalogue";
        }
    }

    // Which fields never reach a log.
    const std::set<std::pair<std::string, std::string>> secret = {{"LoginReq", "password"}, {"LoginResp", "token"}};
    for (const std::string& name : described)
        for (const rt::FieldInfo* f : logic->FindType("TQ.NetProto." + name)->GetFields())
            EXPECT_EQ(BF::Network::IsSecretField(f), secret.count({name, f->Name()}) == 1) << name << "." << f->Name();

    const rt::Type* all = logic->FindType("TQ.Module.All");
    ASSERT_TRUE(all);
    std::map<std::string, int> ids;
    for (const rt::FieldInfo* f : all->GetFields(true)) {
        if (f->IsStatic()) ids[f->Name()] = f->GetValue({}).As<int32_t>();
    }
    EXPECT_EQ(ids, (std::map<std::string, int>{{"Account", catalogue.accountModule}, {"System", catalogue.systemModule}}));
}

TEST(DemoProtocol, CommentFileNamesEveryCatalogueCommand) {
    std::ifstream in(DEMO_CATALOGUE);
    const nlohmann::json catalogue = nlohmann::json::parse(in);
    rt::MemoryStream stream(ReadFile(DEMO_COMMENTS_FILE), false);
    BF::Network::ProtoComment::Load(stream);
    ASSERT_FALSE(catalogue["commands"].empty());
    for (const auto& c : catalogue["commands"]) {
        auto text = BF::Network::ProtoComment::GetComment(c["module"].get<int16_t>(), c["cmd"].get<int16_t>());
        ASSERT_TRUE(text) << c.dump();
        EXPECT_EQ(*text, c["comment"].get<std::string>());
    }
    EXPECT_FALSE(BF::Network::ProtoComment::GetComment(2, 99));
}
