/*
 * Exercises how a fired event hands its arguments to typed subscribers: which conversions succeed,
 * which are refused, and what the log holds after a refusal. Callbacks write what they received
 * into locals captured by reference, and the tests compare those locals with the entries gathered
 * by a LogCapture. Predicates are added with subscribe and return a bool; actions are added with
 * Subscribe and return nothing, so the two spellings are different functions. The table-driven
 * tests pair a subscribe step with a fire step and rebuild the event and the log for each row,
 * which keeps counts from leaking between rows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LogCapture.h"
#include "core/events/Event.h"
#include "core/util/UtilityDelegate.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"

using BF::Ev::Arg;
using BF::Ev::Event;
using BF::Ev::IConnection;

namespace {

// The id shows which object reached a callback: a Widget with id 3 is recorded as "w3" in
// ConversionRules.
struct Widget {
    int id = 0;
};

// How a fire supplies its arguments.
enum class Fire { None, One, Two };

// Picks the fireEvent overload by argument count. The first argument is an int, the type the arity
// cases expect first, so a refusal there comes from the missing argument and not from a wrong
// type.
void FireWith(Event& ev, Fire f) {
    switch (f) {
        case Fire::None:
            ev.fireEvent();
            break;
        case Fire::One:
            ev.fireEvent(1);
            break;
        case Fire::Two:
            ev.fireEvent(1, std::string("s"));
            break;
    }
}

}  // namespace

// A subscriber that cannot take the fire's arguments raises an error naming
// its argument types and its callback; the walk logs it and goes on.
TEST(EventConnection, ArityMismatchNamesTheArgumentTypes) {
    // One row: make subscribes the callback under test, fire chooses the argument count, and text
    // is the fragment the logged exception has to contain.
    struct Case {
        const char* what;
        std::function<rt::Ref<IConnection>(Event&)> make;
        Fire fire;
        const char* text;
    };
    // The fragments differ in small ways that matter to the match: the one-argument predicate has
    // "()" after its type list and the action does not, and the two-argument action has a space
    // after the comma while the predicate has none.
    const std::vector<Case> cases = {
        {"predicate<P>", [](Event& e) { return e.subscribe<int>([](int) { return true; }); }, Fire::None,
         "Subscriber<int>() Method:method target:null "},
        {"action<P>", [](Event& e) { return e.Subscribe<int>([](int) {}); }, Fire::None,
         "Subscriber<int> Method:method target:null "},
        {"predicate<P1,P2>, none",
         [](Event& e) {
             return e.subscribe<int, std::string>(0, [](int, const std::string&) { return true; });
         },
         Fire::None, "Subscriber<int,string>.Subscriber Method:method target:null "},
        {"predicate<P1,P2>, one",
         [](Event& e) {
             return e.subscribe<int, std::string>(0, [](int, const std::string&) { return true; });
         },
         Fire::One, "Subscriber<int,string>.Subscriber(object p) Method:method target:null "},
        {"action<P1,P2>, none",
         [](Event& e) { return e.Subscribe<int, std::string>(0, [](int, const std::string&) {}); },
         Fire::None, "Subscriber<int, string>.Subscriber Method:method target:null "},
        {"action<P1,P2>, one",
         [](Event& e) { return e.Subscribe<int, std::string>(0, [](int, const std::string&) {}); }, Fire::One,
         "Subscriber<int, string>.Subscriber(object p) Method:method target:null "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture and event for each row, so the count of 1 below belongs to this row
        // alone.
        testsupport::LogCapture log;
        Event ev;
        auto conn = c.make(ev);
        bool next = false;
        // Runs after the subscriber under test in each row: groups run from the highest down, so
        // group 0 precedes the default group -1, and inside one group the subscription order
        // holds. If next is set, the walk survived the error.
        ev.Subscribe([&] { next = true; });
        FireWith(ev, c.fire);
        EXPECT_EQ(log.Count(engine::LogType::Exception, c.text), 1u);
        // The callback is described as Utility::GetDelegateInfo describes it.
        EXPECT_TRUE(log.Contains(
            "method target:null EventConnection_ArityMismatchNamesTheArgumentTypes_Test.TestBody"));
        EXPECT_TRUE(next);
    }
}

// A one-argument action that gets one argument of the wrong type writes an Error entry before the
// Exception entry. When the same action is fired with two arguments, the Error entry is absent.
TEST(EventConnection, ActionOfOneArgumentReportsAWrongTypeItself) {
    testsupport::LogCapture log;
    Event ev;
    int got = 0;
    // Group 1 puts this action ahead of the default group, so the plain subscriber below is
    // reached after the failure.
    auto conn = ev.Subscribe<int>(1, [&](int v) { got = v; });
    bool next = false;
    ev.Subscribe([&] { next = true; });

    ev.fireEvent(std::string("seven"));
    auto entries = log.entries();
    // ASSERT ends the test here on a wrong size, because the lines below index entries 0 and 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, engine::LogType::Error);
    // rfind with position 0 tests for a prefix. The prefix and the tail are checked separately,
    // which leaves the text between them open.
    EXPECT_EQ(entries[0].text.rfind("type string not to int method target:null ", 0), 0u) << entries[0].text;
    EXPECT_NE(entries[0].text.find(
                  " EventConnection_ActionOfOneArgumentReportsAWrongTypeItself_Test.TestBody error!"),
              std::string::npos)
        << entries[0].text;
    EXPECT_EQ(entries[1].level, engine::LogType::Exception);
    EXPECT_EQ(entries[1].text, "Exception:cannot convert string to int");
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(next);

    // With two arguments only the exception is logged, by the connection.
    log.Clear();
    // A double is not narrowed to int, although plain C++ would convert 2.5 to 2 implicitly. The
    // type must fit as it is.
    ev.fireEvent(2.5, 1);
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "cannot convert double to int"), 1u);

    // The first argument fits and the surplus second one is dropped, so got becomes 9.
    ev.fireEvent(9, "ignored");
    EXPECT_EQ(got, 9);
}

// All four subscribers sit in the default group and run in subscription order, so one fire shows
// the acceptances in seen, in that order, and the refusals in the log.
TEST(EventConnection, ConversionRules) {
    testsupport::LogCapture log;
    Event ev;
    std::vector<std::string> seen;
    Widget w{3};
    // Tells a null pointer from a real one, so that a null which was passed on can be told from a
    // refused call, which records nothing.
    auto a =
        ev.Subscribe<Widget*>([&](Widget* p) { seen.push_back(p ? "w" + std::to_string(p->id) : "null"); });
    auto b = ev.Subscribe<std::string>([&](const std::string& s) { seen.push_back("s:" + s); });
    auto c =
        ev.Subscribe<std::string_view>([&](std::string_view s) { seen.push_back("v:" + std::string(s)); });
    // Takes the argument unconverted, so it shows the type name under which the event carries the
    // value.
    auto d = ev.Subscribe<Arg>([&](const Arg& p) { seen.push_back("o:" + p.typeName()); });

    // The Widget* and Arg subscribers accept; both text subscribers refuse. The fragment checked
    // below matches one of those two refusals, hence a count of 1.
    ev.fireEvent(&w);
    EXPECT_EQ(seen, (std::vector<std::string>{"w3", "o:Widget*"}));
    EXPECT_EQ(log.Errors("type Widget* not to string method"), 1u);

    seen.clear();
    log.Clear();
    ev.fireEvent(nullptr);  // null passes to every nullable parameter type
    EXPECT_EQ(seen, (std::vector<std::string>{"null", "o:null"}));
    EXPECT_EQ(log.Errors("type null not to string method"), 1u);

    seen.clear();
    // A null that still has a pointer type reaches the Widget* subscriber just as a bare nullptr
    // does.
    ev.fireEvent(static_cast<Widget*>(nullptr));
    EXPECT_EQ(seen.front(), "null");

    seen.clear();
    log.Clear();
    // A string literal is carried as type string, so the std::string and the std::string_view
    // subscriber both accept it.
    ev.fireEvent("txt");
    EXPECT_EQ(seen, (std::vector<std::string>{"s:txt", "v:txt", "o:string"}));
    EXPECT_EQ(log.Errors("type string not to Widget*"), 1u);

    seen.clear();
    ev.fireEvent(std::string("own"));
    EXPECT_EQ(seen, (std::vector<std::string>{"s:own", "v:own", "o:string"}));

    // A value type cannot take null.
    log.Clear();
    // A separate event, so the four subscribers above add nothing to the log count.
    Event ints;
    int calls = 0;
    // A predicate, so the refusal leaves the exception entry checked below. The body increments
    // calls and returns true, which means calls would be 1 had null been turned into some int.
    ints.subscribe<int>([&](int) { return ++calls > 0; });
    ints.fireEvent(nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "cannot convert null to int"), 1u);
}

// Subscribers without parameters fit a fire of any arity shown here: three fires with zero, one
// and two arguments give three calls each.
TEST(EventConnection, NoArgumentSubscribersIgnoreArguments) {
    Event ev;
    int actions = 0, predicates = 0;
    ev.Subscribe([&] { ++actions; });
    ev.subscribe([&] { return ++predicates > 0; });
    ev.fireEvent();
    ev.fireEvent(1);
    ev.fireEvent(1, 2);
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(predicates, 3);

    // A one-argument predicate ignores a second argument; two arguments convert both.
    Event typed;
    std::string seen;
    typed.subscribe<int>([&](int v) {
        seen += std::to_string(v);
        return true;
    });
    // Group 0 runs before the default group, so firing 4 and "x" appends "(4x)" first and "4"
    // second, though this predicate was subscribed last. It has to return true, as false would
    // stop the walk before the other one.
    typed.subscribe<int, std::string>(0, [&](int v, const std::string& s) {
        seen += "(" + std::to_string(v) + s + ")";
        return true;
    });
    typed.fireEvent(4, "x");
    EXPECT_EQ(seen, "(4x)4");
}

TEST(EventConnection, DescriptionsAndDisconnect) {
    // An empty std::function has no target to describe and yields the text "null".
    EXPECT_EQ(Utility::GetDelegateInfo(std::function<void()>{}), "null");
    // Short names drop the enclosing namespace: Widget lives in an unnamed one. For a template
    // just the start is checked, and Arg goes by "object", the word the arity messages use for an
    // untyped parameter.
    EXPECT_EQ(BF::Ev::ShortName<Widget>(), "Widget");
    EXPECT_EQ(BF::Ev::ShortName<std::vector<Widget>>().rfind("vector<", 0), 0u);
    EXPECT_EQ(BF::Ev::ShortName<Arg>(), "object");

    // A disconnected connection is inert, also when called directly.
    Event ev;
    int calls = 0;
    auto c = ev.subscribe<int>([&](int) { return ++calls > 0; });
    c->disconnect();
    EXPECT_FALSE(c->connected());
    // A direct call after disconnect skips the callback and returns true, the value that lets a
    // walk go on. The second disconnect below has to be harmless.
    EXPECT_TRUE(c->Subscriber(Arg(1)));
    c->disconnect();
    EXPECT_EQ(calls, 0);
    // A subscription made without a group belongs to group -1, and this can still be read after
    // the disconnect.
    EXPECT_EQ(c->group(), -1);
}

namespace {
// The int member gives this class storage. An empty base could share its address with the next
// base, and then no pointer would move.
struct Other {
    int pad = 0;
};
// Has no virtual functions, so an object's real class cannot be found through a Base*.
struct Base {
    int id = 0;
};
// Base is not the first base: passing as a Base* moves the address.
struct Derived : Other, Base {};
// Has the same members as Base but no inheritance tie to it, so a conversion that went by layout
// would show up.
struct Unrelated {
    int id = 0;
};
struct BaseRC : rt::RefCounted {
    int id = 0;
};
struct DerivedRC : Other, BaseRC {};
// Adds nothing to Behaviour; the tests compare the address of one instance.
struct Marker : engine::Behaviour {};

// One subscription and one fire a case; a refusal shows as the error line and
// the exception naming the failed conversion.
struct ConversionCase {
    const char* what;
    // The string is the row's output slot. The callback keeps a reference to it, so it has to be
    // alive when the event is fired.
    std::function<rt::Ref<IConnection>(Event&, std::string&)> subscribe;
    std::function<void(Event&)> fire;
    const char* seen;  // what the subscriber saw; "" when refused
};

// The array size is deduced from the table. Refused rows must be one-argument actions fired with
// one argument, since those log two entries; a refused predicate or a two-argument fire logs just
// the exception and would fail the count of 2.
template <size_t N>
void RunConversionCases(const ConversionCase (&cases)[N]) {
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        Event ev;
        std::string seen;
        auto conn = c.subscribe(ev, seen);
        c.fire(ev);
        EXPECT_EQ(seen, c.seen);
        // Goes by what was recorded, not by what was expected, so a callback has to write a
        // non-empty text whenever it runs. Refused rows write "called" to expose a call that
        // should not happen.
        EXPECT_EQ(log.count(), seen.empty() ? 2u : 0u);
        if (seen.empty()) {
            EXPECT_EQ(log.Count(engine::LogType::Exception, "cannot convert"), 1u);
        }
    }
}

// Classes with virtual functions: an object has a class of its own to go by.
struct PolyOther {
    // A virtual function makes the class polymorphic, which dynamic_cast needs in order to find an
    // object's own class.
    virtual ~PolyOther() = default;
    int pad = 0;
};
struct PolyBase {
    virtual ~PolyBase() = default;
    int id = 0;
};
// PolyBase is not the first base: the address moves both ways.
struct PolyDerived : PolyOther, PolyBase {};
// Shares PolyBase with PolyDerived but is not one, so a cast between the two has to fail.
struct PolySibling : PolyBase {};
// C++ forbids static_cast from a virtual base down to the derived class, so this conversion works
// only through a runtime cast.
struct PolyVirtual : virtual PolyBase {};
}  // namespace

// A pointer or handle to a derived class is a pointer or handle to its base:
// subscribers of the base (or of a const base) get the same object; other
// classes and lost const are conversion failures, reported as before.
TEST(EventConnection, PointersAndHandlesPassAsTheirBase) {
    // Declared before the player built on it, so it is destroyed after the player. The scene
    // object below is created while both exist.
    engine::ManualClock clock;
    engine::Player player(clock);
    Derived d;
    d.id = 7;
    const Derived& cd = d;
    auto rc = rt::MakeRef<DerivedRC>();
    rc->id = 8;
    auto shared = std::make_shared<Derived>();
    shared->id = 9;
    Marker* marker = engine::SceneObject::Create("m")->AddComponent<Marker>();

    // The lambdas capture the locals above by reference. The ids give the expected texts: 7 for d,
    // 8 for rc and 9 for shared.
    const ConversionCase cases[] = {
        {"Derived* to Base*",
         [&](Event& e, std::string& out) {
             // The right-hand side is the address the compiler computes for the Base part. Handing
             // over the Derived address unchanged would record "moved".
             return e.Subscribe<Base*>([&](Base* b) { out = b == static_cast<Base*>(&d) ? "7" : "moved"; });
         },
         [&](Event& e) { e.fireEvent(&d); }, "7"},
        {"Derived* to const Base*",
         [&](Event& e, std::string& out) {
             // An unadjusted address would land on Other's pad, which is 0, and record "0" instead
             // of "7".
             return e.Subscribe<const Base*>([&](const Base* b) { out = std::to_string(b->id); });
         },
         [&](Event& e) { e.fireEvent(&d); }, "7"},
        {"predicate, two arguments",
         [&](Event& e, std::string& out) {
             // The second argument is converted like a single one: 1 + 7 gives "8".
             return e.subscribe<int, const Base*>(0, [&](int n, const Base* b) {
                 out = std::to_string(n + b->id);
                 return true;
             });
         },
         [&](Event& e) { e.fireEvent(1, &d); }, "8"},
        {"const Derived* to Base*",
         [&](Event& e, std::string& out) { return e.Subscribe<Base*>([&](Base*) { out = "called"; }); },
         [&](Event& e) { e.fireEvent(&cd); }, ""},
        // Without virtual functions there is no class of the object to go by.
        {"Base* to Derived*",
         [&](Event& e, std::string& out) { return e.Subscribe<Derived*>([&](Derived*) { out = "called"; }); },
         [&](Event& e) { e.fireEvent(static_cast<Base*>(&d)); }, ""},
        {"Derived* to Unrelated*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<Unrelated*>([&](Unrelated*) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(&d); }, ""},
        {"Ref<Derived> to Ref<Base>",
         [&](Event& e, std::string& out) {
             return e.Subscribe<rt::Ref<BaseRC>>([&](const rt::Ref<BaseRC>& b) {
                 out = b.get() == static_cast<BaseRC*>(rc.get()) ? std::to_string(b->id) : "moved";
             });
         },
         [&](Event& e) { e.fireEvent(rc); }, "8"},
        {"Ref<Derived> to Base*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<BaseRC*>([&](BaseRC* b) { out = std::to_string(b->id); });
         },
         [&](Event& e) { e.fireEvent(rc); }, "8"},
        {"Derived* to Ref<Base>",
         [&](Event& e, std::string& out) {
             // A raw pointer is not turned into a Ref, although the row above passes a Ref on as a
             // raw pointer.
             return e.Subscribe<rt::Ref<BaseRC>>([&](const rt::Ref<BaseRC>&) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(static_cast<DerivedRC*>(rc.get())); }, ""},
        {"shared_ptr<Derived> to shared_ptr<Base>",
         [&](Event& e, std::string& out) {
             // Pointers that share a control block report the same use_count, so the comparison
             // tells shared ownership from a pointer with a count of its own.
             return e.Subscribe<std::shared_ptr<Base>>([&](const std::shared_ptr<Base>& b) {
                 // shares ownership with the fired pointer
                 out = std::to_string(b->id) + (b.use_count() == shared.use_count() ? " shared" : " alone");
             });
         },
         [&](Event& e) { e.fireEvent(shared); }, "9 shared"},
        {"Handle<Marker> to Handle<Component>",
         [&](Event& e, std::string& out) {
             return e.Subscribe<engine::Handle<engine::Component>>(
                 [&](const engine::Handle<engine::Component>& c) {
                     out = c.get() == marker ? "marker" : "other";
                 });
         },
         [&](Event& e) { e.fireEvent(engine::Handle<Marker>(marker)); }, "marker"},
        {"Handle<Component> holding a Marker to Handle<Marker>",
         [&](Event& e, std::string& out) {
             // The fired handle is typed Component, yet the subscriber gets it because the object
             // it holds is a Marker.
             return e.Subscribe<engine::Handle<Marker>>(
                 [&](const engine::Handle<Marker>& m) { out = m.get() == marker ? "marker" : "other"; });
         },
         [&](Event& e) { e.fireEvent(engine::Handle<engine::Component>(marker)); }, "marker"},
        {"Handle<Component> holding a Marker to Handle<SceneObject>",
         [&](Event& e, std::string& out) {
             // The held object is a component and not a scene object, so the handle is refused.
             return e.Subscribe<engine::Handle<engine::SceneObject>>(
                 [&](const engine::Handle<engine::SceneObject>&) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(engine::Handle<engine::Component>(marker)); }, ""},
        {"Handle<Marker> to Object*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<engine::Object*>(
                 [&](engine::Object* o) { out = o == marker ? "marker" : "other"; });
         },
         [&](Event& e) { e.fireEvent(engine::Handle<Marker>(marker)); }, "marker"},
    };
    RunConversionCases(cases);
}

// A pointer to a polymorphic base passes to a subscriber of the object's own
// class, or of any class the object is, as the script runtime casts objects;
// const is never lost, and an object of another class is refused as before.
TEST(EventConnection, PointersToABaseGoByTheObjectsOwnClass) {
    PolyDerived pd;
    pd.id = 7;
    // Points at the PolyBase part inside pd, which lies behind the PolyOther part. Its static type
    // no longer says PolyDerived.
    PolyBase* base = &pd;
    const PolyBase* constBase = &pd;
    // An object whose own class is PolyBase itself, so there is no derived class to find.
    PolyBase plain;
    PolySibling sibling;
    PolyVirtual pv;
    pv.id = 5;
    auto shared = std::make_shared<PolyDerived>();
    shared->id = 9;
    // A second owner of the same object, typed as the base. Firing it has to lead back to the
    // control block of shared.
    std::shared_ptr<PolyBase> sharedBase = shared;
    auto rc = rt::MakeRef<DerivedRC>();
    rc->id = 8;
    rt::Ref<BaseRC> rcBase = rc;

    const ConversionCase cases[] = {
        {"PolyBase* holding a PolyDerived to PolyDerived*",
         [&](Event& e, std::string& out) {
             // The way down from the base moves the address back to the start of pd; an unmoved
             // pointer would record "moved".
             return e.Subscribe<PolyDerived*>(
                 [&](PolyDerived* p) { out = p == &pd ? std::to_string(p->id) : "moved"; });
         },
         [&](Event& e) { e.fireEvent(base); }, "7"},
        {"PolyBase* holding a PolyDerived to its other base",
         [&](Event& e, std::string& out) {
             // PolyOther and PolyBase are tied together only through PolyDerived, so this is a
             // sideways cast by way of the whole object.
             return e.Subscribe<PolyOther*>(
                 [&](PolyOther* p) { out = p == static_cast<PolyOther*>(&pd) ? "other" : "moved"; });
         },
         [&](Event& e) { e.fireEvent(base); }, "other"},
        {"const PolyBase* to const PolyDerived*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<const PolyDerived*>(
                 [&](const PolyDerived* p) { out = std::to_string(p->id); });
         },
         [&](Event& e) { e.fireEvent(constBase); }, "7"},
        {"const PolyBase* to PolyDerived*",
         [&](Event& e, std::string& out) {
             // The object is a PolyDerived, but accepting it would drop const, so the fire is
             // refused.
             return e.Subscribe<PolyDerived*>([&](PolyDerived*) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(constBase); }, ""},
        {"PolyBase* holding a PolyBase to PolyDerived*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<PolyDerived*>([&](PolyDerived*) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(&plain); }, ""},
        {"PolyBase* holding a PolySibling to PolyDerived*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<PolyDerived*>([&](PolyDerived*) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(static_cast<PolyBase*>(&sibling)); }, ""},
        {"PolyBase* of a virtual base to PolyVirtual*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<PolyVirtual*>(
                 [&](PolyVirtual* p) { out = p == &pv ? std::to_string(p->id) : "moved"; });
         },
         [&](Event& e) { e.fireEvent(static_cast<PolyBase*>(&pv)); }, "5"},
        {"two arguments, the second by its object's class",
         [&](Event& e, std::string& out) {
             // The int passes as it is and the pointer by its object's class: 1 + 7 gives "8".
             return e.subscribe<int, PolyDerived*>(0, [&](int n, PolyDerived* p) {
                 out = std::to_string(n + p->id);
                 return true;
             });
         },
         [&](Event& e) { e.fireEvent(1, base); }, "8"},
        {"shared_ptr<PolyBase> to shared_ptr<PolyDerived>",
         [&](Event& e, std::string& out) {
             // Expects both the original address and the shared count, so a copy of the object or
             // a separate owner would record "alone".
             return e.Subscribe<std::shared_ptr<PolyDerived>>([&](const std::shared_ptr<PolyDerived>& p) {
                 out =
                     std::to_string(p->id) +
                     (p.get() == shared.get() && p.use_count() == shared.use_count() ? " shared" : " alone");
             });
         },
         [&](Event& e) { e.fireEvent(sharedBase); }, "9 shared"},
        {"Ref<BaseRC> to Ref<DerivedRC>",
         [&](Event& e, std::string& out) {
             return e.Subscribe<rt::Ref<DerivedRC>>([&](const rt::Ref<DerivedRC>& p) {
                 out = p.get() == rc.get() ? std::to_string(p->id) : "moved";
             });
         },
         [&](Event& e) { e.fireEvent(rcBase); }, "8"},
        {"Ref<BaseRC> to DerivedRC*",
         [&](Event& e, std::string& out) {
             return e.Subscribe<DerivedRC*>([&](DerivedRC* p) { out = p == rc.get() ? "same" : "moved"; });
         },
         [&](Event& e) { e.fireEvent(rcBase); }, "same"},
        {"PolyBase* to Ref<DerivedRC>: another holder",
         [&](Event& e, std::string& out) {
             // The object is a DerivedRC, but a raw pointer is still no Ref, whatever class it
             // points at.
             return e.Subscribe<rt::Ref<DerivedRC>>([&](const rt::Ref<DerivedRC>&) { out = "called"; });
         },
         [&](Event& e) { e.fireEvent(static_cast<BaseRC*>(rc.get())); }, ""},
    };
    RunConversionCases(cases);
}
