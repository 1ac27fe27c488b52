/*
 * Checks how references to engine objects pass through the serializer. The bytes hold only a
 * number, counted from 1, into an object list that travels beside them, and 0 stands for no
 * object. Bytes and list therefore belong together: the tests hand MergeFrom the list that WriteTo
 * filled, or a different one on purpose to provoke failures. Agents follow the same path,
 * represented by the engine object in their orrin field.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "SerializerFixture.h"
#include "app/host/OrrinObjectSerialize.h"

namespace {

using sert::T;
using testsupport::LogCapture;
using zel::BinarySerializable;
using zel::MonoSerialize;

class SerializerEngine : public enginetest::EngineTest {
protected:
    // The fixture is constructed anew for each test, so each one starts with a fresh registry and
    // no codecs left from another.
    SerializerEngine() { sert::InitSerializerTypes(); }
};

TEST_F(SerializerEngine, EngineObjectsTravelAsNumbersIntoTheObjectList) {
    auto* a = engine::SceneObject::Create("a");
    auto* b = engine::SceneObject::Create("b");
    auto links = rt::New<sert::Links>();
    links->t1 = a->transform();
    links->t2 = a->transform();
    links->go = b;
    links->any = b;
    zel::MonoStream stream = MonoSerialize::WriteTo(rt::Object(links));
    ASSERT_EQ(stream.objs()->Count(), 2u);  // the shared transform once, b once
    const std::vector<uint8_t> bytes = stream.GetBytes();
    auto back = rt::New<sert::Links>();
    MonoSerialize::MergeFrom(rt::Object(back), bytes, stream.objs());
    EXPECT_EQ(back->t1.get(), a->transform());
    EXPECT_EQ(back->t2.get(), a->transform());
    EXPECT_EQ(back->go.get(), b);
    EXPECT_EQ(back->any.get(), b);  // a base-class field keeps its reference
    // Same number twice: ... 14 FF FF 02 't' '1' 01 01 | 14 FF FF 02 't' '2' 01 01 ...
    const std::vector<uint8_t> t1 = {20, 0xFF, 0xFF, 0x02, 't', '1', 0x01, 0x01};
    const std::vector<uint8_t> t2 = {20, 0xFF, 0xFF, 0x02, 't', '2', 0x01, 0x01};
    // Searching for the two records leaves the rest of the buffer open. Both end in 01 01, a
    // one-byte value holding number 1.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), t1.begin(), t1.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), t2.begin(), t2.end()), bytes.end());

    // An object of a type the field cannot hold reads as null; a number past
    // the list is a logged error for that record only.
    LogCapture log;
    rt::Ref<rt::List> wrong = zel::MonoStream::NewObjectList();
    wrong->Add(engine::Box(a->transform()));
    auto other = rt::New<sert::Links>();
    // Set beforehand, so that the null found later proves the read overwrote it.
    other->go = b;
    // The list holds one transform. Field go asks for number 1, which is no SceneObject; t1 asks
    // for number 5, past the end; t2 asks for number 1 and gets the transform although the record
    // before it failed.
    MonoSerialize::MergeFrom(rt::Object(other),
                             std::vector<uint8_t>{0x02, 20, 0xFF, 0xFF, 0x02, 'g', 'o', 0x01, 0x01, 20, 0xFF, 0xFF,
                                                  0x02, 't', '1', 0x01, 0x05, 20, 0xFF, 0xFF, 0x02, 't', '2', 0x01, 0x01},
                             wrong);
    EXPECT_EQ(other->go.get(), nullptr);
    EXPECT_EQ(other->t1.get(), nullptr);
    EXPECT_EQ(other->t2.get(), a->transform());
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);

    // A destroyed object is written as 0.
    engine::Object::DestroyImmediate(b);
    zel::MonoStream after = MonoSerialize::WriteTo(rt::Object(links));
    // Both go and any pointed to b, so only the shared transform is left in the list.
    EXPECT_EQ(after.objs()->Count(), 1u);
    // Plain byte data has no place for engine objects.
    EXPECT_THROW(BinarySerializable::WriteTo(rt::Object(links)), rt::NotSupportedException);
    engine::Object::DestroyImmediate(a);
}

TEST_F(SerializerEngine, AgentsStandForTheirEngineObject) {
    auto* a = engine::SceneObject::Create("a");
    auto holder = rt::New<sert::AgentHolder>();
    holder->agent = rt::New<sert::Agent>();
    holder->agent->orrin = a;
    zel::MonoStream stream = MonoSerialize::WriteTo(rt::Object(holder));
    const std::vector<uint8_t> bytes = stream.GetBytes();
    // The agent's value is a single byte, number 1. None of its own fields are written.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 21, 0xFF, 0xFF, 0x05, 'a', 'g', 'e', 'n', 't', 0x01, 0x01}));
    auto back = rt::New<sert::AgentHolder>();
    MonoSerialize::MergeFrom(rt::Object(back), bytes, stream.objs());
    // The target started without an agent, so reading has to create one. It is a new agent around
    // the same engine object.
    ASSERT_TRUE(back->agent);
    EXPECT_NE(back->agent.get(), holder->agent.get());
    EXPECT_EQ(back->agent->orrin.get(), a);
    zel::ITypeSerialize* codec = BinarySerializable::GetByType(T("Ser.Agent"));
    // Agents compare by their engine object: two separate agents with the same orrin are equal
    // until one of them loses it.
    EXPECT_TRUE(codec->IsEquals(rt::Object(back->agent), rt::Object(holder->agent)));
    back->agent->orrin = nullptr;
    EXPECT_FALSE(codec->IsEquals(rt::Object(back->agent), rt::Object(holder->agent)));
    // Asking for a type the object does not have gives null, while a base type gives back the same
    // object.
    EXPECT_EQ(zel::OrrinObjectSerialize::To(engine::Box(a), rt::TypeOf<engine::Transform>()), rt::Object());
    EXPECT_EQ(zel::OrrinObjectSerialize::To(engine::Box(a), rt::TypeOf<engine::Object>()), engine::Box(a));
    engine::Object::DestroyImmediate(a);
}

}  // namespace
