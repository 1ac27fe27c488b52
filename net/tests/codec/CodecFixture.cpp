/*
 * Builds the reflected message, enum and module types that the codec tests share, and installs
 * them for the code under test. Module() registers them on its first call and returns the same
 * module afterwards. Install() passes its types to the hot-type helper and then resets the type
 * state of the protocol helper, in that order. InstallWithDescription() does the same and then
 * hands over the packed descriptions, which are built from DescriptionRecords().
 */
#include "CodecFixture.h"

#include <gtest/gtest.h>

#include "app/host/ILHelp.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/SecretAttribute.h"
#include "runtime/Builder.h"

namespace nettest {

// A framework message type whose short name a hot type shares.
class FrameworkDup : public rt::Instance {
public:
    int32_t v = 0;
};

// Registered outside Module(), so Install() does not pass this type on with the hot types, which
// contain TQ.NetProto.Dup under the same short name.
DURU_REGISTER_TYPES(RegisterNetCodecTestFramework) {
    rt::Class<FrameworkDup>(m, "BF.NetProto.Dup").Field("v", &FrameworkDup::v);
}

const rt::Module& Module() {
    // The lambda initialises a static, so the types are added to the registry once, however many
    // tests call this.
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("NetCodecTests");
        rt::Enum<Color>(m, "TQ.NetProto.Color")
            .Value("Red", Color::Red)
            .Value("Green", Color::Green)
            .Value("Blue", Color::Blue);
        rt::Enum<Shape>(m, "TQ.NetProto.Shape").Value("Round", Shape::Round);
        rt::Class<Point>(m, "TQ.NetProto.Point").Field("x", &Point::x).Field("y", &Point::y);
        rt::Class<PointEx>(m, "TQ.NetProto.PointEx").Base<Point>().Field("z", &PointEx::z);
        rt::Class<Msg>(m, "TQ.NetProto.Msg")
            .Field("a", &Msg::a)
            .Field("s", &Msg::s)
            .Field("list", &Msg::list)
            .Field("pt", &Msg::pt)
            .Field("color", &Msg::color)
            .Field("l", &Msg::l)
            .Field("u", &Msg::u)
            .Field("d", &Msg::d)
            .Field("when", &Msg::when)
            .Field("map", &Msg::map)
            .Field("bytes", &Msg::bytes)
            .Field("small", &Msg::small)
            .Field("u16", &Msg::u16);
        rt::Class<Login>(m, "TQ.NetProto.Login")
            .Field("user", &Login::user)
            .Field("password", &Login::password)
            .Attr<BF::Network::SecretAttribute>()
            .Field("pt", &Login::pt);
        rt::Class<Wrap>(m, "TQ.NetProto.Wrap").Field("login", &Wrap::login).Field("all", &Wrap::all);
        rt::Class<Node>(m, "TQ.NetProto.Node").Field("child", &Node::child);
        rt::Class<Key>(m, "TQ.NetProto.Key").Serializable().Field("token", &Key::token).Attr<BF::Network::SecretAttribute>().Field(
            "n", &Key::n);
        rt::Class<Vault>(m, "TQ.NetProto.Vault").Field("key", &Vault::key);
        rt::Class<HotDup>(m, "TQ.NetProto.Dup").Field("v", &HotDup::v);
        rt::Class<NoDefault>(m, "TQ.NetProto.NoDefault");
        rt::Class<ModuleAll>(m, "TQ.Module.All")
            .StaticField("Login", &ModuleAll::Login)
            .StaticField("Shop", &ModuleAll::Shop)
            .StaticField("Store", &ModuleAll::Store)
            .StaticField("Wide", &ModuleAll::Wide);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // An ASSERT would not compile here, because it returns without a value and the lambda
        // returns a pointer.
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

void Install() {
    zel::IL::Help::Init(Module().Types());
    BF::Network::NetProto::Help::ResetType();
}

// Describes the types under other package names but with the same short names. The members are
// listed in the order in which Module() registers the fields, so a field added there in the middle
// belongs at the same place here. Shape, PointEx, Key, Vault, Dup and NoDefault get no record.
std::vector<uint8_t> DescriptionRecords() {
    devserver::ProtoDescriptionWriter w;
    w.Enum(ColorCode, "com.game.proto.Color", {"Red", "Green", "Blue"});
    w.Type(PointCode, "com.game.proto.Point", {"x", "y"});
    w.Type(MsgCode, "com.game.proto.Msg",
           {"a", "s", "list", "pt", "color", "l", "u", "d", "when", "map", "bytes", "small", "u16"});
    w.Type(LoginCode, "com.game.proto.Login", {"user", "password", "pt"});
    w.Type(WrapCode, "com.game.proto.Wrap", {"login", "all"});
    w.Type(NodeCode, "com.game.proto.Node", {"child"});
    return w.Records();
}

std::vector<uint8_t> DescriptionBytes() { return devserver::ProtoDescriptionWriter::Pack(DescriptionRecords()); }

void InstallWithDescription() {
    Install();
    BF::Network::ProtocolHelper::Describe(DescriptionBytes());
}

}  // namespace nettest
