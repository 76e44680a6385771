#pragma once
// The application's scheduler: single-shot Qt timers on the interface thread.

#include <map>

#include <QObject>

#include "core/Scheduler.h"

class QTimer;

namespace pagora::ui {

class QtScheduler : public QObject, public core::Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr) : QObject(parent) {}
    // Pending tasks are dropped with the scheduler: they may refer to objects going away too.
    ~QtScheduler() override;

    TimerId schedule(core::Milliseconds delay, Task task) override;
    void cancel(TimerId id) override;

private:
    std::map<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

} // namespace pagora::ui
