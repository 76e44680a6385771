#pragma once
// Asking long import work to stop: a cancel from the user or a deadline. The importer polls the
// token in its reader loops (a thread cannot be killed), and the token is shared between the
// thread that waits and the one that works.

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace pagora::import {

// Thrown by the work when it sees that it was asked to stop.
class ImportStopped : public std::runtime_error {
public:
    ImportStopped() : std::runtime_error("The import was stopped") {}
};

class CancelToken {
public:
    using Clock = std::chrono::steady_clock;

    CancelToken() : state_(std::make_shared<State>()) {}

    // Copies share the same state.
    void cancel() const { state_->cancelled = true; }
    void setDeadline(Clock::time_point deadline) const {
        state_->deadline = deadline.time_since_epoch().count();
    }
    bool cancelled() const { return state_->cancelled; }
    // Cancelled, or the deadline has passed.
    bool stopRequested() const {
        return state_->cancelled || Clock::now().time_since_epoch().count() >= state_->deadline;
    }

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
    };
    std::shared_ptr<State> state_;
};

} // namespace pagora::import
