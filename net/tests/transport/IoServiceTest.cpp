// The I/O service's tear-down: a release joins idle threads and starts again
// on the next use; a handler that never returns bounds the release, logged.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <memory>
#include <chrono>
#include <future>

#include "LogCapture.h"
#include "Watchdog.h"
#include "net/transport/IoService.h"

namespace {

using BF::Network::IoService;

TEST(IoService, ReleaseJoinsAndTheNextUseStartsAgain) {
    testsupport::Watchdog watchdog(std::chrono::seconds(20), "io service release");
    IoService service;
    for (int round = 0; round < 3; ++round) {
        std::promise<void> ran;
        boost::asio::post(service.context(), [&] { ran.set_value(); });
        ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(service.OnIoThread());
        service.Release();
    }
}

TEST(IoService, AHandlerThatDoesNotReturnBoundsTheRelease) {
    testsupport::Watchdog watchdog(std::chrono::seconds(20), "io service bounded release");
    testsupport::LogCapture log;
    // Lives to the end of the process: the stuck thread is let go, not joined.
    static IoService service;
    const auto saved = IoService::stopTimeout;
    IoService::stopTimeout = std::chrono::milliseconds(100);
    auto entered = std::make_shared<std::promise<void>>();
    auto enteredFuture = entered->get_future();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> go = release->get_future().share();
    boost::asio::post(service.context(), [entered, go] {
        entered->set_value();
        go.wait();
    });
    enteredFuture.wait();
    service.Release();  // returns although the handler is still running
    IoService::stopTimeout = saved;
    EXPECT_TRUE(log.Contains("still in a handler"));
    release->set_value();  // the handler ends; its thread leaves the stopped context
}

}  // namespace
