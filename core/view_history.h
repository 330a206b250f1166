// Back and Forward through the views a window has shown, as browsers and file
// managers go back and forward through pages.
//
// A handler that changes the view hands the view it started from to Changed;
// Back returns the view before the current one and remembers the current one
// for Forward; Forward the reverse. A new change after going back drops the
// views ahead, as a new page does. The oldest views are dropped beyond
// kMaxViewHistory.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

inline constexpr std::size_t kMaxViewHistory = 1000;

template <class View>
class ViewHistory {
public:
    void Changed(const View& before)
    {
        back_.push_back(before);
        if (back_.size() > kMaxViewHistory)
            back_.pop_front();
        forward_.clear();
    }

    // The view to show instead of `current`, or none at the oldest view.
    std::optional<View> Back(const View& current) { return Step(back_, forward_, current); }
    std::optional<View> Forward(const View& current) { return Step(forward_, back_, current); }

    bool CanGoBack() const { return !back_.empty(); }
    bool CanGoForward() const { return !forward_.empty(); }

private:
    static std::optional<View> Step(std::deque<View>& from, std::deque<View>& to, const View& current)
    {
        if (from.empty())
            return std::nullopt;
        View next = from.back();
        from.pop_back();
        to.push_back(current);
        return next;
    }

    std::deque<View> back_;
    std::deque<View> forward_;
};
