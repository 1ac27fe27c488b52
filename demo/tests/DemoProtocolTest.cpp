// The demo's game module against the demo's game catalogue: the message
// types the hot code declares, their field order and secret fields, the
// module ids, and the comment file the build writes from the catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "DemoModule.h"
#include "devserver/GameServer.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/SecretAttribute.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace {

using demotest::DemoLogic;
using demotest::ReadFile;

// Compares the loaded game module with the catalogue's JSON through reflection, so a change to one
// without the other fails. Catalogue type names are cut to the part after the last dot (a name
// without a dot stays whole) and looked up under the hot namespace. Types are matched in both
// directions, then secret marks, module ids and command numbers. The second test loads the built
// comment file and asks it for each command the catalogue lists.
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
        // Compared as lists, so a field that is missing, added or merely moved fails.
        EXPECT_EQ(fields, t.fields) << name;
    }
    // The other direction: a hot message type that the catalogue does not describe fails too.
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
        // Static fields have no instance, so the value is read with an empty object.
        if (f->IsStatic()) ids[f->Name()] = f->GetValue({}).As<int32_t>();
    }
    // The whole map is compared, so one more id in the hot code fails until it is listed here.
    EXPECT_EQ(ids, (std::map<std::string, int>{{"Account", catalogue.accountModule}, {"System", catalogue.systemModule}}));

    // The commands the hot code sends or sets up: the handshake's two and the login.
    std::ifstream in(DEMO_CATALOGUE);
    const nlohmann::json commands = nlohmann::json::parse(in)["commands"];
    // Stays -1 when the catalogue has no login command in the account module; the comparison below
    // then fails for any real command number.
    int login = -1;
    for (const auto& c : commands)
        if (c["module"] == catalogue.accountModule && c["comment"] == "login") login = c["cmd"].get<int>();
    const rt::Type* cmd = logic->FindType("TQ.Module.Cmd");
    ASSERT_TRUE(cmd);
    std::map<std::string, int> cmds;
    for (const rt::FieldInfo* f : cmd->GetFields(true))
        if (f->IsStatic()) cmds[f->Name()] = f->GetValue({}).As<int32_t>();
    // Each number comes from the catalogue rather than being written here, so renumbering passes
    // only when both sides change.
    EXPECT_EQ(cmds, (std::map<std::string, int>{{"AccountLogin", login},
                                                {"SystemDescription", catalogue.requestCommand},
                                                {"SystemDigest", catalogue.md5Command}}));
}

TEST(DemoProtocol, CommentFileNamesEveryCatalogueCommand) {
    std::ifstream in(DEMO_CATALOGUE);
    const nlohmann::json catalogue = nlohmann::json::parse(in);
    rt::MemoryStream stream(ReadFile(DEMO_COMMENTS_FILE), false);
    BF::Network::ProtoComment::Load(stream);
    // Without this an empty list would skip the loop and pass.
    ASSERT_FALSE(catalogue["commands"].empty());
    for (const auto& c : catalogue["commands"]) {
        auto text = BF::Network::ProtoComment::GetComment(c["module"].get<int16_t>(), c["cmd"].get<int16_t>());
        ASSERT_TRUE(text) << c.dump();
        EXPECT_EQ(*text, c["comment"].get<std::string>());
    }
    // A pair without an entry has to give an empty result, not some other command's text. It
    // relies on the catalogue having no command 99 in module 2.
    EXPECT_FALSE(BF::Network::ProtoComment::GetComment(2, 99));
}
