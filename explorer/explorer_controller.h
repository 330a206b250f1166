// The handlers of the explorer's two windows, once, without a window: what
// each press, "Go" and "XXL" does to the explorer's state, in which order,
// which texts it puts where and which picture it renders. The windows
// (explorer/qt/Unit1.h, explorer/qt/Unit2.h) and plane_render's explorer command
// both run these, each on its own screen.
//
// Order is part of the behaviour, because a handler ends where an error is
// raised and what it changed before stays changed:
//  * a zoom of the left pane renders before it sets its caption; a zoom of
//    the right pane sets its caption before it renders;
//  * every Julia render first puts the parameter's texts into the fields;
//  * "Go" stores the real part before it reads the imaginary part;
//  * a render that fails still shows the pixels it set before the failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/view/view_gesture.h"
#include "core/view/view_history.h"
#include "core/view/views_on_screen.h"
#include "explorer/explorer_core.h"
#include "explorer/explorer_views.h"
#include "platform/mouse_button.h"

// What the main window shows. The pane pictures are created on first use
// (an image control's canvas); the Done calls come at the end of every render
// into that picture, also when it fails.
class ExplorerScreen {
public:
    enum class Pane { Mandel, Julia };

    virtual Picture& Canvas(Pane pane) = 0;
    virtual void PictureDone(Pane pane) = 0;
    virtual void SetCaption(Pane pane, const std::string& text) = 0;
    virtual void SetParameterTexts(const std::string& re, const std::string& im) = 0;
    // The strips as loaded at start-up (a strip that failed to load is empty).
    virtual void ShowStrips(const Picture& mandelStrip, const Picture& juliaStrip) = 0;
    // Whether a pane's picture is ever looked at. A pane nobody looks at is
    // drawn only where the drawing could fail (its error belongs to the
    // handler), see ExplorerController::Draws.
    virtual bool Shows(Pane pane) const = 0;
    // A computation starts or ends (the wait cursor).
    virtual void Busy(bool busy) = 0;
    // A render of a pane that cannot fail, offered to be run later. A screen
    // that looks at its panes only at the end (plane_render) may keep the
    // last one of each pane, drop it when a later such render replaces it,
    // and run it before anything else draws into the pane (a render that may
    // fail keeps the pixels before its failure) or the pane is looked at.
    // Returns false when the render is to run now, as in the windows.
    virtual bool DrawLater(Pane pane, std::function<void(Picture&)> render)
    {
        (void)pane;
        (void)render;
        return false;
    }
    // What the pane's pixels stand for (core/view/views_on_screen.h), which
    // every render, fill and view shown in the pane keeps up to date: the
    // record of the views it was rendered for, naming the pane, at the
    // pane's size; nothing for the flat start colour. None for a screen that
    // never tells it (plane_render), which also spares it the count of the
    // pixels a failed render set.
    virtual ViewsOnScreen<ExplorerRecord>* PaneViews(Pane pane)
    {
        (void)pane;
        return nullptr;
    }

protected:
    ~ExplorerScreen() = default;
};

// What the XXL window shows: its one picture.
class XxlScreen {
public:
    // The window comes to the front before its render.
    virtual void ShowInFront() = 0;
    virtual Picture& Canvas() = 0;
    virtual void PictureDone() = 0;
    virtual void Busy(bool busy) = 0;
    // The view the picture is rendered for, before its render: what a saved
    // PNG file of the picture records.
    virtual void SetRecord(const ExplorerRecord& record) = 0;
    // What the picture's pixels stand for, as PaneViews for the panes: kept
    // up to date as its renders end (a render that fails leaves the pixels
    // it did not reach standing for the picture before). None for a screen
    // that never tells it.
    virtual ViewsOnScreen<ExplorerRecord>* PictureViews() { return nullptr; }

protected:
    ~XxlScreen() = default;
};

// What the main window shows after a handler that ended without error: the
// views, and whether the right pane shows their Julia render or still the
// flat colour of the start. Back and Forward move through these.
struct ExplorerShown {
    ExplorerViews views;
    bool juliaRendered = false;
};

struct SameExplorerShown {
    bool operator()(const ExplorerShown& a, const ExplorerShown& b) const
    {
        return a.juliaRendered == b.juliaRendered && SameViews(a.views, b.views);
    }
};

// How a press on the left pane is taken: the state of the radio buttons
// "Zoom" and "Juliamenge".
enum class LeftPaneMode { Zoom, PickParameter };

class ExplorerController {
public:
    using Pane = ExplorerScreen::Pane;

    // `threads` <= 0: all cores.
    ExplorerController(ExplorerState& state, ExplorerScreen& screen, int threads = 0)
        : state_(state), screen_(screen), threads_(threads)
    {
    }

    // FormCreate: loads the strips from `folder` (empty: the working
    // directory), sets the start state, fills the Julia pane with its start
    // colour, renders the Mandelbrot pane (neither of which can fail, so
    // both only for a pane that is shown) and sets both captions. A load
    // failure is rethrown after the start state is set; the panes are then
    // left without pictures and the captions as designed.
    void Start(const std::string& folder = {});
    // The same without loading the strips, for a replay that writes no
    // picture (plane_render --print-view alone): nothing but the pictures
    // reads them, and every render fails or not whatever their colours.
    void StartWithoutStrips();

    // A press on a pane at (x, y) of its width x height picture; a button
    // other than the three named ones (no value) does nothing.
    void LeftPanePress(LeftPaneMode mode, std::optional<TMouseButton> button, int x, int y, int width, int height);
    void RightPanePress(std::optional<TMouseButton> button, int x, int y, int width, int height);

    // "Go" with the two fields' texts, converted with the locale's separator.
    void Go(const std::string& reText, const std::string& imText);

    // The "XXL" buttons: the pane's current view over the XXL picture.
    void MandelXXL(XxlScreen& xxl);
    void JuliaXXL(XxlScreen& xxl);

    // ---- Views as values ----------------------------------------------------

    // Both panes' views and the parameter as they stand.
    ExplorerViews Views() const;
    // The record of the views for `picture` at `size` pixels.
    ExplorerRecord Record(ExplorerPicture picture, int size) const;

    // plane_render's given views: they replace the state's, then the left
    // pane is rendered and captioned, the parameter's texts set and the right
    // pane rendered and captioned, as a click on each pane does. A failing
    // render does not keep the other pane from its render; the first error
    // is rethrown at the end.
    void ShowViews(const ExplorerViews& views);

    // The windows' views, each shown all or nothing: both panes' pictures,
    // their captions and the parameter's texts (and with `xxl` the XXL
    // picture) are computed first, and only when all succeed does anything
    // change. On an error the windows stay exactly as they were, history
    // included.
    //
    // A view record of the explorer: its views, with both panes rendered
    // (its picture and size are plane_render's business). From the XXL
    // window (`xxl`), its picture is the XXL render of the record's pane. A
    // record of another program throws EViewRecordError.
    void ApplyRecord(const ViewRecord& record, XxlScreen* xxl = nullptr);
    // Back and Forward (Alt+Left, Alt+Right) through what the main window
    // showed after handlers that ended without error (core/view/view_history.h);
    // nothing at either end. From the XXL window (`xxl`), its picture is the
    // XXL render of the same pane as before, for the views shown.
    void Back(XxlScreen* xxl = nullptr);
    void Forward(XxlScreen* xxl = nullptr);
    bool CanGoBack() const { return history_.CanGoBack(); }
    bool CanGoForward() const { return history_.CanGoForward(); }

    // ---- The wheel and the arrow keys ---------------------------------------
    //
    // As in the plotters (plotter/plotter_controller.h): each input only
    // computes the view of its pane that it leads to, counted over its
    // gesture, and keeps it waiting; ShowWaitingView, run by the window once
    // the input in its queue is taken, shows the newest waiting view all or
    // nothing: that pane's exact picture, its caption (and for the Julia
    // pane the parameter's texts, as every Julia render writes them), with
    // `xxl` also the XXL picture of that pane. A gesture is one entry of the
    // history. A view that fails shows nothing and is dropped. Every other
    // handler drops a waiting view and ends the gesture.
    //
    // `eighths` of a notch (> 0: in) about pixel (x, y) of a pane's picture
    // (width x height), at `ms` milliseconds; from the XXL window (`xxl`),
    // about a pixel of its picture, zooming the pane its picture shows.
    void PaneWheel(Pane pane, int eighths, int x, int y, int width, int height, std::int64_t ms);
    void XxlWheel(XxlScreen& xxl, int eighths, int x, int y, int width, int height, std::int64_t ms);
    // dx columns and dy rows of a pane's picture (core/view/pan_view.h).
    void PanePan(Pane pane, int dx, int dy, int width, int height, std::int64_t ms);
    bool HasWaitingView() const { return waiting_.has_value(); }
    void ShowWaitingView();

private:
    // Runs a designed handler's body: what the window shows at its end is
    // the new entry of the history; a body that fails leaves it off its entry.
    template <class Body>
    void AsHandler(Body&& body)
    {
        history_.Handle(body, [this] { EnterShown(); });
    }
    // Start, with the strips loaded from `folder` or not at all.
    void StartFrom(const std::optional<std::string>& folder);
    // What the right pane shows: the render of a view and parameter, or the
    // start colour (its caption still that of the view).
    struct JuliaPaneShown {
        TPaneView view;
        TExtComplex parameter;
        bool rendered;
    };

    // Whether a pane is drawn: where it is looked at, and elsewhere only when
    // the drawing could fail. Nothing reads a pane's picture but the screen,
    // so leaving out a drawing that cannot fail changes no state and no error.
    bool Draws(ExplorerScreen::Pane pane, bool mayFail) const;
    // Whether a pane's render runs now: it is drawn (Draws) and the screen
    // does not take it to run later (ExplorerScreen::DrawLater).
    bool RendersNow(ExplorerScreen::Pane pane, bool mayFail);
    void RenderMandelPane();
    void RenderJuliaPane();
    // The render of a pane or of the XXL picture that runs now, entered in
    // the screen's PaneViews or PictureViews.
    void RenderNow(ExplorerScreen::Pane pane);
    template <class Render>
    void RenderXxlNow(XxlScreen& xxl, ExplorerPicture picture, const Render& render);
    void SetCaption(ExplorerScreen::Pane pane);
    // A pane's render and caption: what the pane shows is known again only
    // when both succeed.
    void RedrawMandelPane();
    void RedrawJuliaPane(bool captionFirst);
    // The new entry of the history at the end of a handler without error,
    // when both panes show the state's views.
    void EnterShown();
    // Shows `shown` all or nothing (see ApplyRecord); with `xxl`, also its
    // `xxlPicture`.
    void Open(const ExplorerShown& shown, XxlScreen* xxl, ExplorerPicture xxlPicture);
    struct PictureSize {
        int width;
        int height;
    };
    static PictureSize SizeOf(const Picture& picture);
    Picture XxlPicture(const ExplorerViews& views, ExplorerPicture picture, PictureSize size) const;
    void ShowXxl(XxlScreen& xxl, ExplorerPicture xxlPicture, Picture large);
    void RenderPicture(ExplorerPicture picture, const ExplorerViews& views, Picture& target) const;

    ExplorerState& state_;
    ExplorerScreen& screen_;
    int threads_;
    std::optional<TPaneView> mandelShown_; // none while unknown (a failure)
    std::optional<JuliaPaneShown> juliaShown_;
    // The XXL picture rendered last, for Back and Forward from its window.
    ExplorerPicture lastXxl_ = ExplorerPicture::MandelXXL;
    ViewHistory<ExplorerShown, SameExplorerShown> history_;

    // A pane's view that a gesture leads to, not shown yet.
    struct Waiting {
        Pane pane;
        TPaneView view;
        XxlScreen* xxl;
        unsigned gesture;
    };
    void EndGesture();
    template <class Step>
    void AddToGesture(Pane pane, XxlScreen* xxl, const GestureInput& input, Step&& step);
    // Shows a pane's view (and with `xxl` its XXL picture) all or nothing.
    void ShowPaneView(Pane pane, const TPaneView& view, XxlScreen* xxl);
    ViewGesture<TPaneView> gesture_;
    std::optional<Waiting> waiting_;
    // The gesture whose views are the history's current entry.
    std::optional<unsigned> enteredGesture_;
};
