// Whether a piece of work that may hang (a wait that should be woken, a lock that should be
// free) finishes in time, without letting a hang stop the test program.
//
//     EXPECT_TRUE(VimuTest::finishesWithin([&] { event.wait(Vimu::Timer(-1)); }, 30.0));
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace VimuTest {

// Runs fn on its own thread and tells whether it finished within the time; a stuck thread
// is left behind (it only holds shared state) rather than hanging the test.
inline bool finishesWithin(std::function<void()> fn, double seconds)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    std::thread([fn = std::move(fn), done]() mutable {
        fn();
        fn = nullptr; // what fn holds goes before the caller moves on
        done->set_value();
    }).detach();
    return f.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

} // namespace VimuTest
