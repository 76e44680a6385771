#pragma once
// Timers for the interface thread. Everything that waits (debounces, toast lifetimes, boot steps
// that let the window repaint) goes through a Scheduler, so the application uses Qt timers while
// tests advance a manual clock instead of sleeping.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace pagora::core {

using Milliseconds = std::chrono::milliseconds;

class Scheduler {
public:
    using TimerId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;
    // Runs the task once on the interface thread after at least `delay`; tasks due at the same
    // time run in the order they were scheduled.
    virtual TimerId schedule(Milliseconds delay, Task task) = 0;
    // Forgets a task that has not run yet; unknown or finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
};

// A scheduler driven by hand: time stands still until advance() moves it, running every task
// that falls due on the way in time order. Used by tests and by the command-line tool.
class ManualScheduler : public Scheduler {
public:
    TimerId schedule(Milliseconds delay, Task task) override {
        const TimerId id = nextId_++;
        tasks_.emplace(Key{now_ + (delay.count() < 0 ? Milliseconds(0) : delay), id},
                       std::move(task));
        return id;
    }

    void cancel(TimerId id) override {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->first.id == id) {
                tasks_.erase(it);
                return;
            }
        }
    }

    // Moves the clock forward, running due tasks (including ones they schedule in the window).
    void advance(Milliseconds delta) {
        const Milliseconds end = now_ + delta;
        while (!tasks_.empty() && tasks_.begin()->first.due <= end) {
            auto node = tasks_.extract(tasks_.begin());
            now_ = node.key().due;
            node.mapped()();
        }
        now_ = end;
    }

    // Runs the earliest task only, moving the clock to its time; false when none is pending.
    bool runNext() {
        if (tasks_.empty()) return false;
        auto node = tasks_.extract(tasks_.begin());
        now_ = node.key().due;
        node.mapped()();
        return true;
    }

    // Runs tasks until none is left, moving the clock to each one's time; stops after
    // `maxTasks` so a task that keeps rescheduling itself cannot hang a test.
    void runAll(int maxTasks = 100000) {
        while (!tasks_.empty() && maxTasks-- > 0) {
            auto node = tasks_.extract(tasks_.begin());
            now_ = node.key().due;
            node.mapped()();
        }
    }

    Milliseconds now() const { return now_; }
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Key {
        Milliseconds due;
        TimerId id;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, Task> tasks_;
    Milliseconds now_{0};
    TimerId nextId_ = 1;
};

} // namespace pagora::core
