// Marks a computation on a screen for as long as it runs: Busy(true) when
// made, Busy(false) when it ends, also by an error (a window shows the wait
// cursor meanwhile). `Screen` is any type with a void Busy(bool).
#pragma once

template <class Screen>
class BusyWhile {
public:
    explicit BusyWhile(Screen& screen) : screen_(screen) { screen_.Busy(true); }
    ~BusyWhile() { screen_.Busy(false); }
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    Screen& screen_;
};
