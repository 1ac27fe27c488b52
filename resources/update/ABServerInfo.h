#pragma once
// The server info: what the game's servers tell a starting client (delivery
// mode, update addresses, program and patch tables, start-up texts, switches
// and free-form custom values), read from "ABServerInfo.txt".
//
// The file: line 1 ignored, line 2 the default language code, then name=value
// settings, comments ("###", "//"), empty lines and condition lines (a JSON
// object between "{" and "}" that decides whether the settings after it
// apply). Settings reach the record's fields by name through the type
// registry ("BF.ABServerInfo"); a name that matches no field goes to
// customValues. The four JSON-valued fields are mapped here directly.
//
// One record is current at a time; it is filled before it becomes current
// and never changed afterwards, so any thread may read it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/host/ProgramConfig.h"
#include "app/host/ProgramVersion.h"
#include "resources/update/PatchVersionCheck.h"
#include "runtime/Object.h"

namespace BF {

class ABServerInfo final : public rt::Instance {
public:
    enum class AssetType : int32_t { Pack = 0, Microend = 1, Smart = 2 };

    // The SDK's channel and app ids; set by start-up before the file is read.
    static inline std::string sdk_channel;
    static inline std::string sdk_appId;

    // Fields in declaration order; an empty string stands for none.
    AssetType assetType = AssetType::Pack;
    std::string update_dll_url;
    std::string update_dll_md5;
    bool skipUpdate = true;
    bool isQuietUpdate = false;
    bool isReview = false;
    bool isBanShu = false;
    bool isMicroendDownAll = false;
    std::string microend_url;
    std::string microend_data_url;
    bool isDownMicroendData = false;
    std::string complete_data_url;
    bool forceEditorSDK = false;
    std::string window_title = "Halvoren{0}";
    bool reportUpdatepPocess = false;
    std::optional<std::vector<std::string>> loadHotDlls = std::vector<std::string>{};
    std::string appent_servers = DefaultServerList();
    int32_t agent = 1;
    std::string version = "test";
    int32_t channel = 0;
    std::string loginURL;
    std::string chargeURL;
    bool showProgress = false;
    std::string updataContent = "正在下载服务器列表中";
    std::string mobileDataContent = "需要更新游戏必要资源，建议在wifi下下载!";
    std::string mobileDataBtn = "更新";
    std::string mobileDataDowningContent = "资源下载中({0}/{1}) {2}/s，请不要关闭游戏";
    std::string data_decompressing = "资源解压中({0}/{1})，请不要关闭游戏";
    std::string data_check_crc32ing = "资源效验中({0}/{1})，请不要关闭游戏";
    std::string programTitle = "更新";
    std::string programContent = "当前有新版本可供使用，请下载新版本！";
    std::string programBtn = "跳转官网";
    bool isInstallApk = false;
    std::string mobileTitle = "更新";
    std::string mobileContent =
        "检查到有新的版本内容，本次更新包大小约#B{0},#n点击更新即可进行下载新版本#y40#R建议在WIFI网络下载新版本";
    std::string mobileBtn = "更新";
    std::string errorTitle = "更新";
    std::string errorContent = "下载服务器列表失败，请确定网络连接之后重试！";
    std::string errorBtn = "重试";
    int32_t replaceSystemLanguage = -1;
    bool showGMPanel = false;
    bool openReportData = false;
    std::string logFtpURL;
    std::string resContent = "正在更新资源({0}/{1}) {3}% {2}";
    std::string instalContent = "正在安装补丁中，请不要关闭游戏!{0}/{1}";
    std::string uncompressPatch = "正在解压补丁{0}中，请不要关闭游戏!{1}";
    std::string installApkContent = "正在下载安装包中,{0}/{1}{2}/s...";
    std::string enterContent = "正在进入游戏中";
    bool isUseOrrinHttp = true;
    std::optional<std::map<std::string, std::string>> customValues = std::map<std::string, std::string>{};
    std::string update_url_prefix;
    // A JSON null entry stays as none: the update then checks no program.
    std::optional<std::map<std::string, std::optional<ProgramVersion::Data>>> programs;
    std::optional<std::vector<PatchVersionCheck::Data>> patchs;
    // One text per patch entry (or patch line) that was skipped for a bad
    // value, so the start-up can say that updates were left out. Not a field
    // of the file.
    std::vector<std::string> skippedPatches;

    // The current record; a record with the defaults when none is current.
    static rt::Ref<ABServerInfo> current();
    bool currentCanUseMicroend() const { return assetType == AssetType::Microend || assetType == AssetType::Smart; }
    // A custom value, or none.
    std::optional<std::string> GetCustom(const std::string& key) const;

    // UTF-8 text of the bytes; a leading byte-order mark is skipped when
    // there are more than 2 bytes.
    static std::string ReadText(std::span<const uint8_t> bytes);
    // A new record from a server-info file; null (logged) when the file
    // cannot be parsed at all.
    static rt::Ref<ABServerInfo> Init(std::span<const uint8_t> bytes, int32_t langCode);
    static bool InitCurrent(std::span<const uint8_t> bytes, int32_t langCode);
    // The saved copy, else the built-in file.
    static void LoadDefault(int32_t lang);
    static std::string save_file();

    static bool IsSelf(const std::string& line, ABServerInfo& info, const ProgramConfig& pcd);
    static void ClearField(ABServerInfo& info, const std::string& fieldName);
    static void ParserLine(const std::string& line, ABServerInfo& value, int32_t langCode, int32_t defaultCode);
    static std::string Check(std::string_view value);
    // None when neither code has a segment.
    static std::optional<std::string> ReadTextByLang(const std::string& text, int32_t currentCode, int32_t defaultCode);

    // Makes `info` current (null: none, so the next read gives the defaults).
    static void SetCurrent(rt::Ref<ABServerInfo> info);

private:
    static std::string DefaultServerList();
};

}  // namespace BF
