/*
 * Implements the core scheduler with one single-shot QTimer per task, kept in timers_ under an id
 * that rises with each call. A timer leaves the map either when it fires, just before its task
 * runs, or when cancel finds it. The destructor stops and deletes whatever remains, so those tasks
 * never run.
 */
#include "ui/QtScheduler.h"

#include <QTimer>

namespace pagora::ui {

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : timers_) {
        timer->stop();
        delete timer;
    }
}

core::Scheduler::TimerId QtScheduler::schedule(core::Milliseconds delay, Task task) {
    const TimerId id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timers_[id] = timer;
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        // The timer is forgotten before the task runs, so the task may schedule or cancel freely.
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        // The timer is deleted later because this code runs inside that timer's own timeout
        // signal.
        found->second->deleteLater();
        timers_.erase(found);
        task();
    });
    // A negative delay is clamped to 0.
    timer->start(static_cast<int>(std::max<core::Milliseconds::rep>(0, delay.count())));
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

} // namespace pagora::ui
