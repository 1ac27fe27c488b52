#pragma once
// The full-data download on the loading screen: the downloader's hooks as
// texts, progress and boxes of the start scene.
#include "app/startup/start/DownFullData.h"
#include "app/startup/start/StartInit.h"

namespace BF {

class StartInit::DFD final : public DownFullData {
public:
    DFD(StartInit& startInit, std::string server_url, std::string server_version_url, std::string local_data,
        std::string local_version);

    engine::Handle<StartInit> startInit;
    bool isDone = false;

protected:
    void OnNewData(std::function<void(bool)> onGoTo) override;
    void OnServerNoData(std::function<void(bool)> onRepate) override;
    void OnError(const std::string& error) override;
    void OnDownDataing(IHttpDown& http) override;
    void OnDownDataError(IHttpDown& http) override;
    void OnDecompressing(const GZipStreamHelper::DecompressInfo& info) override;
    void OnCrc32Check(const Crc32::Info& info) override;
    void OnCurrentIsNew() override { isDone = true; }
    void OnEnd() override { isDone = true; }
    double GetCurrentTime() override;
};

}  // namespace BF
