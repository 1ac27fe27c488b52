/*
 * Turns SDK requests and their later answers into callbacks. A request stores its callback and
 * calls the platform step (OnCreateSDK, SDKPay and so on); the answer arrives as an engine message
 * through messageTable, and its handler passes the result to the stored callback. Named events
 * take a separate path: RegSDKEvent files a handler in customEvents and OnCustonEvent finds it by
 * the "eventName" in the JSON. Login, pay, switch and role texts are logged by size only.
 */
#include "app/startup/sdk/SDKBase.h"

#include <stdexcept>

#include "device/Browser.h"
#include "engine/log/EngineLog.h"
#include "net/codec/Packet.h"
#include "runtime/Object.h"

namespace BF {

// Stands in for a text in the log: "order" becomes "5 bytes".
std::string SecretText(std::string_view text) { return std::to_string(text.size()) + " bytes"; }

namespace detail {
// Values print as the network's message texts do.
std::string ValueText(bool v) { return Network::Packet::ToString(rt::Object(v)); }
std::string ValueText(const std::string& v) { return Network::Packet::ToString(rt::Object(v)); }
// Texts from outside may hold bytes that are not UTF-8: they become U+FFFD
// rather than making the dump raise.
std::string ValueText(const SdkJson& v) {
    // Indent -1 keeps the dump on one line, and false leaves non-ASCII characters unescaped.
    return v.dump(-1, ' ', false, SdkJson::error_handler_t::replace);
}
}  // namespace detail

// The hook runs while the base is being constructed, so virtual calls it makes on this object do
// not reach a derived class's overrides. What it throws is logged, and construction goes on.
SDKBase::SDKBase() {
    if (!SDKHooks::bindStartHooks) return;
    try {
        SDKHooks::bindStartHooks(*this);
    } catch (...) {
        ::Log::Exception(std::current_exception());
    }
}

// Takes the callback out and clears the slot before calling, so it runs once and may store a
// successor in the same slot.
void SDKBase::CallFunc(std::function<void()>& action) {
    auto taken = std::move(action);
    action = nullptr;
    if (taken) taken();
}

// This member hides the global logger inside the class, which is why the logger is written ::Log
// here. Without a scene object the name prints empty.
void SDKBase::Log(std::string_view msg) const {
    ::Log::Warning("SDK:{0} {1}", sceneObject() ? sceneObject()->name() : std::string(), msg);
}

// ---- requests -----------------------------------------------------------------------

void SDKBase::Create(OnBool onEnd) {
    // Stored before the platform step, so an answer given inside that step already finds it. A new
    // request replaces a callback still waiting; the other requests with a callback keep the same
    // order.
    onCreateEnd = std::move(onEnd);
    if (isOpenLog) Log("CreateSDK");
    OnCreateSDK();
}

void SDKBase::Init(OnBool onEnd) {
    onInitEnd = std::move(onEnd);
    if (isOpenLog) Log("Init");
    InitSDK();
}

void SDKBase::Login(OnText onEnd) {
    onLoginEnd = std::move(onEnd);
    if (isOpenLog) Log("Login");
    SDKLogin();
}

void SDKBase::Logout(bool isPop, OnBool onEnd) {
    onLogoutEnd = std::move(onEnd);
    if (isOpenLog) Log("Logout");
    SDKLogout(isPop);
}

void SDKBase::Pay(const std::string& msg, OnJson onEnd) {
    onPayEnd = std::move(onEnd);
    if (isOpenLog) Log("Pay " + SecretText(msg));
    SDKPay(msg);
}

void SDKBase::Exit(OnBool onEnd) {
    onExitEnd = std::move(onEnd);
    if (isOpenLog) Log("Quit");
    SDKExit();
}

void SDKBase::setRoleInfo(const std::string& msg) {
    if (isOpenLog) Log("onSetRoleInfo:" + SecretText(msg));
    onSetRoleInfo(msg);
}

void SDKBase::Callback(const std::string& f) {
    if (isOpenLog) Log("Callback(" + f + ")");
    onCallback(f);
}
void SDKBase::Callback(const std::string& f, const std::string& p) {
    if (isOpenLog) Log("Callback(" + f + ", " + p + ")");
    onCallback(f, p);
}
void SDKBase::Callback(const std::string& f, const std::string& p1, const std::string& p2) {
    if (isOpenLog) Log("Callback(" + f + ", " + p1 + ", " + p2 + ")");
    onCallback(f, p1, p2);
}
std::string SDKBase::CallbackReturn(const std::string& f) {
    if (isOpenLog) Log("CallbackReturn(" + f + ")");
    return onCallbackReturn(f);
}
std::string SDKBase::CallbackReturn(const std::string& f, const std::string& p) {
    if (isOpenLog) Log("CallbackReturn(" + f + ", " + p + ")");
    return onCallbackReturn(f, p);
}
std::string SDKBase::CallbackReturn(const std::string& f, const std::string& p1, const std::string& p2) {
    if (isOpenLog) Log("CallbackReturn(" + f + ", " + p1 + ", " + p2 + ")");
    return onCallbackReturn(f, p1, p2);
}

// ---- answers ------------------------------------------------------------------------

void SDKBase::OnCreateEnd(std::string msg) {
    // An empty msg is passed on as true and any text as false. A text is logged even with
    // isOpenLog off. onInit, onLogout and onExit follow the same rule.
    if (isOpenLog || !msg.empty()) Log("OnCreateEnd:" + msg);
    CallFunc(onCreateEnd, msg.empty());
}

void SDKBase::onInit(std::string msg) {
    if (isOpenLog || !msg.empty()) Log("onInit:" + msg);
    CallFunc(onInitEnd, msg.empty());
}

void SDKBase::onLogin(std::string msg) {
    if (isOpenLog || !msg.empty()) Log("onLogin " + SecretText(msg));
    // Unlike the other answers, login hands on the text itself, empty or not.
    CallFunc(onLoginEnd, msg, true);
}

void SDKBase::onLogout(std::string msg) {
    if (isOpenLog || !msg.empty()) Log("onLogout " + msg);
    CallFunc(onLogoutEnd, msg.empty());
}

void SDKBase::onExit(std::string msg) {
    if (isOpenLog || !msg.empty()) Log("onExit " + msg);
    CallFunc(onExitEnd, msg.empty());
}

// Gives the callbacks JSON even when the text does not parse: the answer cancel, which is not
// JSON, becomes {"error":"cancel"}. An empty text fails to parse too and gives an empty "error".
SdkJson SDKBase::ParseAnswer(const char* what, const std::string& msg) const {
    try {
        SdkJson j = SdkJson::parse(msg);
        return j;
    } catch (const std::exception& e) {
        Log(std::string(what) + " msg:" + SecretText(msg) + " to json error!");
        SdkJson j = SdkJson::object();
        j["error"] = msg;
        // The parser's own message quotes the text it read, so only its kind is logged.
        auto* pe = dynamic_cast<const nlohmann::json::exception*>(&e);
        ::Log::Exception(std::runtime_error(std::string(what) + ": the answer is not JSON (error " +
                                            std::to_string(pe ? pe->id : 0) + ")"));
        return j;
    }
}

void SDKBase::onPay(std::string msg) {
    if (isOpenLog) Log("onPay " + SecretText(msg));
    SdkJson j = ParseAnswer("onPay", msg);
    CallFunc(onPayEnd, j, true);
}

void SDKBase::onSwitch(std::string msg) {
    if (isOpenLog) Log("onSwitch " + SecretText(msg));
    SdkJson j = ParseAnswer("onSwitch", msg);
    // CallFunc works on a copy, so onSwitchEnd is still set for the next account switch.
    auto keep = onSwitchEnd;  // the handler stays, also when it replaces itself
    CallFunc(keep, j, true);
}

// ---- events -------------------------------------------------------------------------

void SDKBase::AddEvent(const std::string& eventName, EventHandler handler) {
    if (!customEvents) customEvents = std::make_unique<std::map<std::string, EventHandler>>();
    // emplace leaves an existing entry alone, so the first handler for a name wins and the new one
    // is dropped. The exception is only logged, not thrown to the caller. Actions and predicates
    // share the one set of names.
    if (!customEvents->emplace(eventName, std::move(handler)).second) {
        engine::EngineLog::LogError(ClassName() + " eventName:" + eventName + "重复注册!");
        engine::EngineLog::LogException(
            std::invalid_argument("An item with the same key has already been added. Key: " + eventName));
    }
}

void SDKBase::RegSDKEvent(const std::string& eventName, EventAction action) { AddEvent(eventName, std::move(action)); }
void SDKBase::RegSDKEvent(const std::string& eventName, EventPredicate predicate) {
    AddEvent(eventName, std::move(predicate));
}

// A set sOnCustonEvent takes the event alone, and registered handlers are not consulted. Otherwise
// the handler is looked up by name, and whatever parsing or the handler throws ends in the log.
void SDKBase::OnCustonEvent(std::string json) {
    if (isOpenLog) Log("OnCustonEvent:" + json);
    if (sOnCustonEvent) {
        // Copied so that the hook may replace or clear sOnCustonEvent while it runs.
        auto hook = sOnCustonEvent;
        hook(*this, json);
        return;
    }
    // Null until the first registration creates the map; after that an unknown name is reported
    // further down instead.
    if (!customEvents) {
        engine::EngineLog::LogError("OnCustonEvent == null! json:" + json);
        return;
    }
    try {
        SdkJson j = SdkJson::parse(json);
        // A missing "eventName" or one that is not a string throws here and is logged below.
        const std::string name = j.at("eventName").get<std::string>();
        auto it = customEvents->find(name);
        if (it == customEvents->end()) {
            engine::EngineLog::LogError(ClassName() + " OnCustonEvent " + name + " not find!");
            return;
        }
        if (auto* action = std::get_if<EventAction>(&it->second)) {
            // Moved out and erased before the call: the name is free again, so the action can
            // register a new handler for the same event. An action that throws is already gone.
            EventAction taken = std::move(*action);
            customEvents->erase(it);
            if (taken) taken(j);
        } else {
            // A copy, so the function being run survives if its own entry is erased meanwhile. It
            // stays registered when it returns false or throws.
            EventPredicate keep = std::get<EventPredicate>(it->second);
            // The handler may register or remove events while it runs: look it up again after.
            if (keep && keep(j)) {
                auto again = customEvents->find(name);
                // Only a predicate is erased; an action now held under the name is left in place.
                if (again != customEvents->end() && std::holds_alternative<EventPredicate>(again->second))
                    customEvents->erase(again);
            }
        }
    } catch (const std::exception& e) {
        engine::EngineLog::LogError(ClassName() + " OnCustonEvent json:" + json);
        engine::EngineLog::LogException(e);
    } catch (...) {
        // Something other than a std::exception has no message to log, so only the event text is
        // kept.
        engine::EngineLog::LogError(ClassName() + " OnCustonEvent json:" + json);
    }
}

// ---- milestones ---------------------------------------------------------------------

void SDKBase::OnOpenURL(const std::string& url) { device::Browser::OpenURL(url); }

void SDKBase::OnABServerInfoDownDone() {
    // With no reportUpdateProgress hook, or one that answers false, the milestone is skipped
    // entirely. Otherwise the progress hooks are bound first, so they are in place when
    // ABServerInfoDownDone runs.
    if (!SDKHooks::reportUpdateProgress || !SDKHooks::reportUpdateProgress()) return;
    if (SDKHooks::bindProgressHooks) SDKHooks::bindProgressHooks(*this);
    ABServerInfoDownDone();
}

// Built once and shared by all instances, on top of the Behaviour table. Answers are matched by
// these strings, so their mixed case and the spelling "OnCustonEvent" must agree with what the SDK
// side sends.
const engine::MessageTable* SDKBase::messageTable() const {
    static const engine::MessageTable table = engine::MessageTable::Builder<SDKBase>(Behaviour::messageTable())
                                                  .Add("OnCreateEnd", &SDKBase::OnCreateEnd)
                                                  .Add("onInit", &SDKBase::onInit)
                                                  .Add("onLogin", &SDKBase::onLogin)
                                                  .Add("onLogout", &SDKBase::onLogout)
                                                  .Add("onPay", &SDKBase::onPay)
                                                  .Add("onExit", &SDKBase::onExit)
                                                  .Add("onSwitch", &SDKBase::onSwitch)
                                                  .Add("OnCustonEvent", &SDKBase::OnCustonEvent)
                                                  .Build();
    return &table;
}

}  // namespace BF
