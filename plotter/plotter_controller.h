// The handlers of the plot window, once, without a window: reset, draw, zoom
// by a release on the picture and save, with their order and error flow. The
// plot window (plotter/qt/Unit1.h) and plane_render's plotter commands both run
// these, each on its own screen.
//
// Order is part of the behaviour, because a handler ends where an error is
// raised and what it changed before stays changed: the view is changed
// first, then the picture is drawn, and the zoom label follows the draw (a
// failing draw leaves the label as it was). A draw that fails still shows the
// pixels it set before the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/view/plot_view.h"
#include "core/view/view_gesture.h"
#include "core/view/view_history.h"
#include "core/view/view_record.h"
#include "core/view/views_on_screen.h"
#include "platform/mouse_button.h"
#include "plotter/plot_draw.h"

// A view and the step list's text a picture is drawn with (empty in the
// Newton plotters): what the window shows after a handler that ended
// without error, which Back and Forward move through, and what the pixels
// of a picture stand for.
struct PlotShown {
    TPlotView view{};
    std::string stepText;
};

// What the plot window shows. The picture is created on first use (an image
// control's canvas) at the size given by CanvasWidth and CanvasHeight.
class PlotScreen {
public:
    virtual Picture& Canvas() = 0;
    virtual const PictureRaster& Raster() const = 0;
    virtual int CanvasWidth() const = 0;
    virtual int CanvasHeight() const = 0;
    // The step list's text (Euler plotters; empty otherwise), read at every draw.
    virtual std::string StepText() const = 0;
    // Puts a text into the step list's field (Euler plotters only).
    virtual void SetStepText(const std::string& text) = 0;
    // The end of every draw, also one that fails.
    virtual void PictureDone() = 0;
    virtual void SetZoomLabel(const std::string& text) = 0;
    // A computation starts or ends (the wait cursor).
    virtual void Busy(bool busy) = 0;
    // What the picture's pixels stand for (core/view/views_on_screen.h), kept
    // up to date by every draw. None for a screen that never tells it
    // (plane_render), which also spares it the count of the pixels a failed
    // draw set.
    virtual ViewsOnScreen<PlotShown>* PictureViews() { return nullptr; }

protected:
    ~PlotScreen() = default;
};

// Bitwise equality of the views (-0 and 0 differ), and equal step texts.
struct SamePlotShown {
    bool operator()(const PlotShown& a, const PlotShown& b) const;
};

class PlotterController {
public:
    // `view` is the program's PlotView; `threads` <= 0: all cores.
    PlotterController(PlotVariant variant, TPlotView& view, PlotScreen& screen, int threads = 0)
        : variant_(variant), view_(view), screen_(screen), threads_(threads)
    {
    }

    // The draw button: the picture of the view, with the step list's text.
    void Draw();
    // FormCreate and the reset button: the start view, drawn and labelled.
    void Reset();
    // A release of `button` at (x, y) of the width x height picture: zoom
    // there, draw, label.
    void ZoomAt(TMouseButton button, int x, int y, int width, int height);
    // "Save": the picture as `fileNameText` + ".bmp", relative to the working
    // directory; nothing is written while there is no picture.
    void Save(const std::string& fileNameText) const;

    // The step list's text the picture was last drawn with (also by a draw
    // that failed).
    const std::string& DrawnStepText() const { return drawnStepText_; }

    // ---- Views as values ----------------------------------------------------

    // The record of the view, the step list's text and the picture's size.
    PlotterRecord Record() const;
    // The record of the view and step the picture on screen was drawn with
    // (the screen's PictureViews); none while it is not one view's whole
    // picture: before the first draw, or when a draw that failed left parts
    // of two. A draw that failed before its first pixel leaves the picture
    // and its record as they were.
    std::optional<PlotterRecord> ShownRecord() const;
    // plane_render's given view: it replaces the view, then the picture is
    // drawn and the label set, as after a zoom (a failure ends it there, as
    // a zoom's does).
    void ShowView(const TPlotView& view);

    // The window's views, each shown all or nothing: the picture and the
    // label are computed first, and only when both succeed do the view, the
    // step list's text, the picture and the label change. On an error the
    // window stays exactly as it was, history included.
    //
    // A view record of this program: its step text (as StepTextForLocale
    // gives it) and its view. A record of another program throws
    // EViewRecordError.
    void ApplyRecord(const ViewRecord& record);
    // Back and Forward (Alt+Left, Alt+Right) through what the window showed
    // after handlers that ended without error (core/view/view_history.h); nothing
    // at either end.
    void Back();
    void Forward();
    bool CanGoBack() const { return history_.CanGoBack(); }
    bool CanGoForward() const { return history_.CanGoForward(); }

    // ---- The wheel and the arrow keys ---------------------------------------
    //
    // Each input only computes the view it leads to (core/view/wheel_zoom.h,
    // core/view/pan_view.h, counted over its gesture, core/view/view_gesture.h)
    // and keeps it as the view waiting to be shown; ShowWaitingView, which
    // the window runs once the input waiting in its queue is taken (a
    // zero-timer), shows the newest one as ApplyRecord shows a view: all or
    // nothing, the exact picture of the view with the step list's text, its
    // label, what its pixels stand for. So a draw that cannot keep up with
    // the wheel skips the views in between, never shows a partial picture,
    // and the last input's view is always drawn. A gesture is one entry of
    // the history. A view that fails (an overflow far out) shows nothing
    // and is dropped; the window stays as it was. Every other handler drops
    // a waiting view and ends the gesture.
    //
    // `eighths` of a notch (> 0: in) about pixel (x, y) of the picture at
    // `ms` milliseconds.
    void WheelAt(int eighths, int x, int y, std::int64_t ms);
    // dx columns and dy rows of the picture (core/view/pan_view.h).
    void Pan(int dx, int dy, std::int64_t ms);
    bool HasWaitingView() const { return waiting_.has_value(); }
    void ShowWaitingView();

private:
    // Drops a waiting view and ends the gesture: the designed handlers,
    // Back, Forward and records work on the view shown.
    void EndGesture();
    template <class Step>
    void AddToGesture(const GestureInput& input, Step&& step);
    // Runs a designed handler's body: what the window shows at its end is
    // the new entry of the history; a body that fails leaves it off its entry.
    template <class Body>
    void AsHandler(Body&& body)
    {
        history_.Handle(body, [this] { EnterShown(); });
    }
    void DrawPicture();
    void SetLabel();
    // The new entry of the history at the end of a handler without error.
    void EnterShown();
    // Shows `shown` all or nothing (see ApplyRecord).
    void Open(const PlotShown& shown);

    PlotVariant variant_;
    TPlotView& view_;
    PlotScreen& screen_;
    int threads_;
    // The step text the last draw was given.
    std::string drawnStepText_;
    ViewHistory<PlotShown, SamePlotShown> history_;
    ViewGesture<TPlotView> gesture_;
    std::optional<TPlotView> waiting_;
    unsigned waitingGesture_ = 0;
    // The gesture whose view is the history's current entry.
    std::optional<unsigned> enteredGesture_;
};
