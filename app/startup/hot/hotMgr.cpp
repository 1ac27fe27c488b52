#include "app/startup/hot/hotMgr.h"

#include <stdexcept>
#include <utility>

#include "app/host/App.h"
#include "app/host/ILHelp.h"
#include "app/startup/start/StartWatch.h"
#include "app/startup/hot/BytesSwitch.h"
#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Exception.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"

namespace zel {

namespace {

struct State {
    std::shared_ptr<hotMgr::TypeList> allTypes;
    const rt::Type* mainType = nullptr;
    bool mainInitCalled = false;  // the last Init called the main type's Init
    std::optional<hotMgr::LoadFailure> failure;
    std::optional<size_t> failedIndex;  // the module of `failure`, by stream index
};

State& state() {
    static State s;
    return s;
}

// Keeps the first cause: a module that failed explains the missing main type.
void Fail(std::optional<size_t> index, bool refused, std::string reason) {
    if (state().failure) return;
    state().failure = hotMgr::LoadFailure{{}, refused, std::move(reason)};
    state().failedIndex = index;
}

// The App's walk over the logic types: AllTypes as it is when the walk
// starts, copied, so a visitor that releases the modules ends nothing early.
void BindLogicTypes() {
    BF::App::SetLogicTypes([](const BF::App::TypeVisitor& visit) {
        std::shared_ptr<hotMgr::TypeList> current = state().allTypes;
        if (!current) return;
        const hotMgr::TypeList types = *current;
        for (const rt::Type* t : types)
            if (t) visit(*t);
    });
}

constexpr const char* kDefaultModule = "Logic.dll";
constexpr const char* kDefaultMainType = "TQ.START";

}  // namespace

std::shared_ptr<hotMgr::TypeList> hotMgr::AllTypes() { return state().allTypes; }
void hotMgr::AllTypes(std::shared_ptr<TypeList> types) { state().allTypes = std::move(types); }
const rt::Type* hotMgr::MainType() noexcept { return state().mainType; }
const std::optional<hotMgr::LoadFailure>& hotMgr::LastFailure() noexcept {
    return state().failure;
}
void hotMgr::ClearFailure() noexcept {
    state().failure.reset();
    state().failedIndex.reset();
}

const std::vector<std::string>& hotMgr::AOTMetaAssemblyNames() {
    static const std::vector<std::string> names = {"DuruRodev.dll", "mscorlib.dll", "System.Core.dll", "System.dll"};
    return names;
}

bool hotMgr::IsModuleName(std::string_view name) noexcept {
    if (name.empty() || name.front() == '/') return false;
    if (name.find("..") != std::string_view::npos) return false;
    if (name.find('\\') != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    return true;
}

std::vector<std::string> hotMgr::ModuleNames() {
    rt::Ref<BF::ABServerInfo> info = BF::ABServerInfo::current();
    std::vector<std::string> names;
    if (info && info->loadHotDlls) names = *info->loadHotDlls;
    if (names.empty()) names.push_back(kDefaultModule);
    return names;
}

std::string hotMgr::MainTypeName() {
    rt::Ref<BF::ABServerInfo> info = BF::ABServerInfo::current();
    if (info) {
        if (auto name = info->GetCustom("hotMainType")) return *name;
    }
    return kDefaultMainType;
}

rt::Routine hotMgr::InitDefault() {
    StreamList dlls;
    const std::vector<std::string> names = ModuleNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // The name is a key of the resource set; one that could reach
        // outside "Data/" is treated as a missing file.
        if (IsModuleName(names[i])) {
            dlls.push_back(BF::ResourceFiles::GetStream(names[i]));
        } else {
            Log::Error("hotMgr: module name refused (absolute, \"..\", '\\' or NUL) index:{0}", int32_t(i));
            dlls.push_back(nullptr);
        }
        co_yield nullptr;
    }
    co_yield Init(std::move(dlls));
    if (auto& failure = state().failure;
        failure && state().failedIndex && *state().failedIndex < names.size()) {
        failure->module = names[*state().failedIndex];
        failure->reason = "Data/" + failure->module + ": " + failure->reason;
    }
    // The application's own load reached the hot code: tell the watchers.
    if (state().mainInitCalled) BF::StartWatch::HotInit(MainTypeName());
}

rt::Routine hotMgr::Init(StreamList dlls) {
    state().mainInitCalled = false;
    ClearFailure();
    co_yield InitHotModule(std::move(dlls));
    const std::string name = MainTypeName();
    const rt::Type* type = nullptr;
    if (!IL::Help::TryGetTypeByFullName(name, type)) type = nullptr;
    state().mainType = type;
    if (!type) {
        Log::Warning("初始化热更类!" + name + " 查找失败!");
        Fail(std::nullopt, false, "the hot main type " + name + " is missing");
        co_return;
    }
    const rt::MethodInfo* init = type->GetMethod("Init");
    if (init && init->IsPublic() && init->IsStatic()) {
        Log::Warning("初始化热更类!" + name);
        init->Call({});
        state().mainInitCalled = true;
    } else {
        Log::Error("初始化热更类!" + name + " 函数:Init查找失败!");
        Fail(std::nullopt, false, "the hot main type " + name + " has no public static Init");
    }
}

rt::Routine hotMgr::InitHotModule(StreamList dlls) {
    auto types = std::make_shared<TypeList>();
    for (size_t i = 0; i < dlls.size(); ++i) {
        const bool present = bool(dlls[i]);
        std::optional<std::vector<uint8_t>> bytes = GetDllBytes(dlls[i]);
        dlls[i] = nullptr;
        if (!bytes) {
            Log::Error("查找热更库失败!index:{0}", int32_t(i));
            // A file that is there but cannot be read (a bad flag byte, cut
            // short) is refused like bytes the loader will not take.
            if (present)
                Fail(i, true, "module " + std::to_string(i) + " cannot be read (bad flag byte or too short)");
            else
                Fail(i, false, "module " + std::to_string(i) + " is missing");
            continue;
        }
        Log::Warning("Assembly.Load[{0}]", int32_t(i));
        rt::LoadResult loaded = rt::Registry::Instance().Load(*bytes);
        bytes.reset();
        if (!loaded) {
            // A refused module (unsigned, damaged, another build) is skipped
            // like an unreadable one; the others still load.
            Log::Error("Assembly.Load[{0}] refused: {1}", int32_t(i), loaded.error);
            Fail(i, true, "module " + std::to_string(i) + " was refused: " + loaded.error);
            continue;
        }
        co_yield nullptr;
        const auto& own = loaded.module->Types();
        types->insert(types->end(), own.begin(), own.end());
        co_yield nullptr;
    }
    state().allTypes = types;
    BindLogicTypes();
    co_yield LoadMetadataForAOTAssembly();
    IL::Help::Init(*types);
}

rt::Routine hotMgr::LoadMetadataForAOTAssembly() {
    for (const std::string& name : AOTMetaAssemblyNames()) {
        if (name.empty()) continue;
        rt::Ref<rt::Stream> stream = BF::ResourceFiles::GetFile("AOTDLL/" + name);
        if (!stream) {
            Log::Error("AOTDLL/" + name + " not find!");
            continue;
        }
        std::optional<std::vector<uint8_t>> bytes = GetDllBytes(stream);
        stream = nullptr;
        co_yield nullptr;
        if (bytes) {
            const rt::MetadataResult ret = rt::Registry::Instance().LoadMetadata(*bytes);
            Log::Warning("LoadMetadataForAOTAssembly:{0}. ret:{1}", name, std::string(rt::ToString(ret)));
        } else {
            // The file could not be read (its reason is logged): nothing to feed.
            Log::Error("LoadMetadataForAOTAssembly:" + name + ". no metadata bytes");
        }
        co_yield nullptr;
    }
}

std::optional<std::vector<uint8_t>> hotMgr::GetDllBytes(const rt::Ref<rt::Stream>& stream) {
    if (!stream) return std::nullopt;
    try {
        const int32_t flag = stream->ReadByte();
        if (flag < 0) throw rt::EndOfStreamException();
        if (flag != rt::ModuleFile::FlagPlain && flag != rt::ModuleFile::FlagScrambled) {
            Log::Error("GetDllBytes flag:{0} 错误的格式!", flag);
            return std::nullopt;
        }
        // The whole file (flag included) in one buffer for the unpacker.
        std::vector<uint8_t> file;
        if (stream->CanSeek()) {
            const int64_t left = stream->Length() - stream->Position();
            if (left > 0) file.reserve(size_t(left) + 1);
        }
        file.push_back(uint8_t(flag));
        uint8_t chunk[16384];
        for (int32_t n; (n = stream->Read(chunk)) > 0;) file.insert(file.end(), chunk, chunk + n);
        stream->Close();
        std::string error;
        std::optional<std::vector<uint8_t>> payload = rt::ModuleFile::Unpack(file, error);
        if (!payload) throw rt::Exception(error);
        return payload;
    } catch (...) {
        Log::Exception(std::current_exception());
        return std::nullopt;
    }
}

void hotMgr::ReleaseAll() {
    // Taken out before the call, so a Release that throws is not called
    // again by the next ReleaseAll.
    if (const rt::Type* type = std::exchange(state().mainType, nullptr)) {
        const rt::MethodInfo* release = type->GetMethod("Release");
        if (release && release->IsPublic() && release->IsStatic()) {
            Log::Warning("释放初始化热更类!" + type->FullName());
            release->Call({});
        }
    }
    IL::Help::ReleaseAll();
    if (auto types = std::exchange(state().allTypes, nullptr)) types->clear();
    // Nothing to collect: modules stay mapped and instances are counted.
}

}  // namespace zel

namespace Encrypt {

const std::array<uint8_t, 256>& BytesSwitch::encrypt() noexcept { return rt::BuildScrambleTables().encrypt; }
const std::array<uint8_t, 256>& BytesSwitch::decrypt() noexcept { return rt::BuildScrambleTables().decrypt; }

void BytesSwitch::Encrypt(std::span<uint8_t> bytes) noexcept {
    const auto& table = encrypt();
    for (uint8_t& b : bytes) b = table[b];
}

void BytesSwitch::Decrypt(std::span<uint8_t> bytes) noexcept {
    const auto& table = decrypt();
    for (uint8_t& b : bytes) b = table[b];
}

}  // namespace Encrypt
