/*
 * Shows the full-data download on the loading screen and tells start-up when it is over.
 * StartInit::DownFullData builds the downloader, starts its routine as a second coroutine and
 * waits frame by frame for isDone. The base class calls the hooks, and those that draw reach the
 * screen through startInit, a handle that may have gone empty. A quiet update silences the
 * progress texts and the mobile-data question, but the retry boxes still appear.
 */
#include "app/startup/start/StartFullData.h"

#include "app/startup/start/StartText.h"
#include "core/lang/Lang.h"
#include "core/util/UtilityText.h"
#include "device/Network.h"
#include "engine/loop/Time.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Format.h"

namespace BF {

namespace {

bool Quiet() { return ABServerInfo::current()->isQuietUpdate; }

bool OnMobileData() {
    return device::Network::internetReachability() == device::NetworkReachability::ReachableViaCarrierDataNetwork;
}

}  // namespace

StartInit::DFD::DFD(StartInit& si, std::string url, std::string versionUrl, std::string data, std::string version)
    : DownFullData(std::move(url), std::move(versionUrl), std::move(data), std::move(version)), startInit(&si) {}

// The player is asked only when the update is not quiet, the device is on carrier data and the
// component is still there. In that case onGoTo waits inside the button, so the download does not
// go on before the press.
void StartInit::DFD::OnNewData(std::function<void(bool)> onGoTo) {
    StartInit* si = startInit.get();
    if (Quiet() || !OnMobileData() || !si) {
        onGoTo(true);
        return;
    }
    auto info = ABServerInfo::current();
    si->dialog->Show(info->mobileTitle, info->mobileDataContent, info->mobileDataBtn,
                     [onGoTo = std::move(onGoTo)] { onGoTo(true); });
}

void StartInit::DFD::OnServerNoData(std::function<void(bool)> onRepate) {
    StartInit* si = startInit.get();
    if (!FileSys::Exists(local_data) && si) {
        si->dialog->Show(Lang::To("更新"), Lang::To("服务器上没有资源包，请确认之后重试！"), Lang::To("重试"),
                         [onRepate = std::move(onRepate)] { onRepate(true); });
        return;
    }
    // With a local copy to fall back on, or no screen to ask on, the wait ends without a retry.
    // While the box above is up, isDone stays false and start-up keeps waiting.
    onRepate(false);
    isDone = true;
}

void StartInit::DFD::OnError(const std::string& error) {
    StartInit* si = startInit.get();
    if (!si) {
        isDone = true;
        return;
    }
    engine::Handle<StartInit> owner = startInit;
    // The pointer is only compared, never dereferenced, so the press may come after this
    // downloader is gone. A retry runs Start again on the same object, and the wait on isDone
    // simply continues.
    const DFD* self = this;
    si->dialog->Show(Lang::To("更新"), error, Lang::To("重试"), [self, owner] {
        // Only while this downloader is still the component's.
        StartInit* s = owner.get();
        if (s && s->dfd && s->dfd.get() == self) s->StartCoroutine(s->dfd->Start());
    });
}

void StartInit::DFD::OnDownDataing(IHttpDown& http) {
    StartInit* si = startInit.get();
    if (Quiet() || !si) return;
    auto info = ABServerInfo::current();
    si->UpdateSliderAndText(StartText(info->mobileDataDowningContent, Utility::ToMb(http.bytesDownloaded()),
                                       Utility::ToMb(http.size()), Utility::ToMb(http.speed())),
                            http.progress());
}

void StartInit::DFD::OnDecompressing(const GZipStreamHelper::DecompressInfo& unzip) {
    StartInit* si = startInit.get();
    if (Quiet() || !si) return;
    auto info = ABServerInfo::current();
    si->UpdateSliderAndText(
        StartText(info->data_decompressing, Utility::ToMb(unzip.decompressSize), Utility::ToMb(unzip.fileSize)),
        unzip.progress());
}

void StartInit::DFD::OnCrc32Check(const Crc32::Info& check) {
    StartInit* si = startInit.get();
    if (Quiet() || !si) return;
    auto info = ABServerInfo::current();
    si->UpdateSliderAndText(StartText(info->data_check_crc32ing, Utility::ToMb(check.current), Utility::ToMb(check.size)),
                            check.progress());
}

void StartInit::DFD::OnDownDataError(IHttpDown& http) {
    StartInit* si = startInit.get();
    if (Quiet() || !si) return;
    // A progress of -1 hides the bar while the error text is shown.
    si->UpdateSliderAndText(Lang::To("下载出错，正在重试！") + http.error().value_or(""), -1);
}

double StartInit::DFD::GetCurrentTime() { return engine::Time::realtimeSinceStartupAsDouble(); }

rt::Routine StartInit::DownFullData(std::function<void()> end) {
    auto info = ABServerInfo::current();
    const std::string local = ResourcesPath::LocalBasePath() + "FullData.awb";
    const std::string& server = info->complete_data_url;
    const size_t dot = server.rfind('.');
    // The server's version text replaces the ending after the last dot: data/full.awb gives
    // data/full.version.txt. The local one keeps the ending and becomes FullData.awb.version.txt.
    const std::string serverVersion = (dot == std::string::npos ? server : server.substr(0, dot)) + ".version.txt";
    // The local d keeps the downloader alive until isDone, whatever happens to dfd meanwhile.
    auto d = std::make_shared<DFD>(*this, server, serverVersion, local, local + ".version.txt");
    dfd = d;
    StartCoroutine(d->Start());
    while (!d->isDone) co_yield nullptr;
    if (end) end();
}

}  // namespace BF
