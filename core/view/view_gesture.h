// Gestures of the mouse wheel and the arrow keys: input that comes less than
// half a second after the input before it, of the same kind on the same
// picture, continues one gesture. A gesture counts what it has done from the
// view it started at (its base), so that each of its views is computed from
// the base in one go (core/view/wheel_zoom.h, core/view/pan_view.h) however
// its input was split up, and it is one entry of the window's history
// (core/view/view_history.h), however many of its views were shown.
//
// The base moves on (to the view the gesture has reached) when the wheel
// turns over another pixel than before, and when the view the gesture
// reached is no longer the one the window shows or is about to show (another
// handler, or a view that failed to show, came in between).
#pragma once

#include <cstdint>
#include <optional>

#include "core/view/same_bits.h"
#include "core/view/zoom_steps.h"

// The longest pause within one gesture, in milliseconds.
inline constexpr std::int64_t kGesturePauseMs = 500;

// The wheel's angle in whole eighths of a notch: what is left over is kept
// for the next turn the same way (a high-resolution wheel reports small
// angles), and dropped when the wheel turns back.
class WheelEighths {
public:
    int Take(int angle)
    {
        if ((rest_ > 0 && angle < 0) || (rest_ < 0 && angle > 0))
            rest_ = 0;
        rest_ += angle;
        const int eighths = rest_ / kAnglePerEighth;
        rest_ -= eighths * kAnglePerEighth;
        return eighths;
    }
    void Reset() { rest_ = 0; }

private:
    int rest_ = 0;
};

// One input of a gesture: on `channel` (the kind of input and the picture it
// acts on, as the window numbers them), at `ms`, with the pointer over pixel
// (x, y) (the wheel; 0, 0 for the keys), and its amounts (eighths of a
// notch; or columns and rows).
struct GestureInput {
    int channel = 0;
    std::int64_t ms = 0;
    int x = 0;
    int y = 0;
    int amountA = 0;
    int amountB = 0;
};

template <class View>
class ViewGesture {
public:
    // The view after `input`, given the view the window shows or is about
    // to show (`now`): `step(base, x, y, totalA, totalB)` from the
    // gesture's base with the totals counted since it. A step that throws
    // changes nothing.
    template <class Step>
    View Add(const View& now, const GestureInput& input, Step&& step)
    {
        const bool continues = active_ && input.channel == channel_ && input.ms >= lastMs_
            && input.ms - lastMs_ < kGesturePauseMs;
        const bool rebase =
            !continues || input.x != x_ || input.y != y_ || !SameBits(now, reached_);
        const View base = rebase ? now : base_;
        const int totalA = (rebase ? 0 : totalA_) + input.amountA;
        const int totalB = (rebase ? 0 : totalB_) + input.amountB;
        const View reached = step(base, input.x, input.y, totalA, totalB);
        if (!continues)
            ++id_;
        active_ = true;
        channel_ = input.channel;
        lastMs_ = input.ms;
        x_ = input.x;
        y_ = input.y;
        base_ = base;
        totalA_ = totalA;
        totalB_ = totalB;
        reached_ = reached;
        return reached;
    }

    // The number of the gesture the last input belonged to.
    unsigned Id() const { return id_; }
    // The next input starts a new gesture.
    void End() { active_ = false; }

private:
    bool active_ = false;
    unsigned id_ = 0;
    int channel_ = 0;
    std::int64_t lastMs_ = 0;
    int x_ = 0;
    int y_ = 0;
    View base_{};
    View reached_{};
    int totalA_ = 0;
    int totalB_ = 0;
};
