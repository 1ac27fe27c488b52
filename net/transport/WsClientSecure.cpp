// The TLS half of WsClient: its session type compiles in this unit, the plain
// one in WsClient.cpp.
#include "net/transport/WsSession.h"

namespace BF::Network::ws {

std::shared_ptr<WsClient> OpenSecure(Strand strand, const WsUri& uri, const WsOptions& options) {
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->set_verify_mode(asio::ssl::verify_peer);
    if (options.caFile.empty())
        tls->set_default_verify_paths();
    else
        tls->load_verify_file(options.caFile);  // throws for a missing or bad file
    auto session = std::make_shared<WsSession<SecureWs>>(strand, uri, options, std::move(tls));
    session->Start();
    return session;
}

}  // namespace BF::Network::ws
