// The newest view a burst of input leads to, shown once the input queued
// before it has been taken: wheel notches and arrow presses that arrive
// together leave one render, of the last view, and a render that cannot keep
// up skips the views in between.
#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QTimer>

#include "platform/qt/application.h"

class WaitingView {
public:
    // `show` renders the waiting view; it runs as an event handler.
    WaitingView(QObject* owner, std::function<void()> show) : timer_(new QTimer(owner))
    {
        timer_->setSingleShot(true);
        timer_->setInterval(0);
        QObject::connect(timer_, &QTimer::timeout, owner, [show = std::move(show)] { RunHandler(show); });
    }
    // A new view waits: it is shown after the input queued now, unless a
    // show is already due.
    void Request()
    {
        if (!timer_->isActive())
            timer_->start();
    }

private:
    QTimer* timer_; // owned by the window
};
