// Back and Forward through what a window has shown, as browsers and file
// managers go back and forward through pages.
//
// An entry is what the window showed after a handler that ended without
// error: its views and whatever else decides its pictures (the Euler step
// text, whether the explorer's right pane was rendered yet). Only such
// entries are kept, so going back never meets an error box again. A handler
// that ends with an error after changing the window leaves it off its
// current entry; Back then shows that entry again, the last picture drawn
// without error. A new entry after going back drops the entries ahead, as a
// new page does. The oldest entries are dropped beyond kMaxViewHistory.
//
// Back and Forward are taken in two steps: the window shows the target,
// all or nothing, and only when that succeeded is the move made.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

inline constexpr std::size_t kMaxViewHistory = 1000;

// `Same` compares two entries (bitwise for views: -0 and 0 differ).
template <class Entry, class Same>
class ViewHistory {
public:
    // A handler ended without error, the window showing `entry`.
    void Shown(const Entry& entry)
    {
        onCurrent_ = true;
        if (current_ && Same{}(*current_, entry))
            return;
        if (current_) {
            back_.push_back(*current_);
            if (back_.size() > kMaxViewHistory)
                back_.pop_front();
            forward_.clear();
        }
        current_ = entry;
    }

    // A later view of a gesture (core/view/view_gesture.h) whose earlier
    // view the last Shown or Replace entered: it takes that entry's place,
    // so that a gesture is one entry.
    void Replace(const Entry& entry)
    {
        if (!current_ || !onCurrent_) {
            Shown(entry);
            return;
        }
        current_ = entry;
    }

    // A handler ended with an error after it may have changed the window.
    void LeftCurrent() { onCurrent_ = false; }

    // Runs a handler's `body` as the history sees it: a body that throws has
    // left the window off its entry (the error goes on); one that ends hands
    // over to `shown`, which enters what the window shows.
    template <class Body, class Shown>
    void Handle(Body&& body, Shown&& shown)
    {
        try {
            body();
        } catch (...) {
            LeftCurrent();
            throw;
        }
        shown();
    }

    // What Back shows: the current entry when the window left it, else the
    // one before it; none at the oldest.
    std::optional<Entry> BackTarget() const
    {
        if (current_ && !onCurrent_)
            return current_;
        if (back_.empty())
            return std::nullopt;
        return back_.back();
    }
    std::optional<Entry> ForwardTarget() const
    {
        if (forward_.empty())
            return std::nullopt;
        return forward_.back();
    }

    // The target of BackTarget or ForwardTarget was shown without error.
    void WentBack()
    {
        if (!onCurrent_) {
            onCurrent_ = true;
            return;
        }
        Move(back_, forward_);
    }
    void WentForward()
    {
        onCurrent_ = true;
        Move(forward_, back_);
    }

    // Back, Forward and a view from outside (a record) as a window takes
    // them: `open(entry)` shows the entry all or nothing and throws when it
    // cannot, leaving window and history as they were; only once it has is
    // the move made or the entry entered. Back and Forward do nothing at
    // either end.
    template <class Open>
    void GoBack(Open&& open)
    {
        if (const std::optional<Entry> target = BackTarget()) {
            open(*target);
            WentBack();
        }
    }
    template <class Open>
    void GoForward(Open&& open)
    {
        if (const std::optional<Entry> target = ForwardTarget()) {
            open(*target);
            WentForward();
        }
    }
    template <class Open>
    void OpenEntry(const Entry& entry, Open&& open)
    {
        open(entry);
        Shown(entry);
    }

    bool CanGoBack() const { return BackTarget().has_value(); }
    bool CanGoForward() const { return !forward_.empty(); }

private:
    void Move(std::deque<Entry>& from, std::deque<Entry>& to)
    {
        to.push_back(*current_);
        current_ = from.back();
        from.pop_back();
    }

    std::optional<Entry> current_;
    bool onCurrent_ = true;
    std::deque<Entry> back_;
    std::deque<Entry> forward_;
};
