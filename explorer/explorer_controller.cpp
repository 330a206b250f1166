#include "explorer/explorer_controller.h"

#include <exception>

#include "core/view/pan_view.h"
#include "core/view/wheel_zoom.h"
#include "platform/busy_while.h"
#include "platform/numtext.h"

namespace {

using Pane = ExplorerScreen::Pane;

// Shows a pane's picture when its render ends, also when it ends with an
// error: the pixels set before the error are part of the picture.
class PaneDoneAtEnd {
public:
    PaneDoneAtEnd(ExplorerScreen& screen, Pane pane) : screen_(screen), pane_(pane) {}
    ~PaneDoneAtEnd() { screen_.PictureDone(pane_); }
    PaneDoneAtEnd(const PaneDoneAtEnd&) = delete;
    PaneDoneAtEnd& operator=(const PaneDoneAtEnd&) = delete;

private:
    ExplorerScreen& screen_;
    Pane pane_;
};

// The same for the XXL window: whatever pixels were set are shown, whether the render returns or
// throws.
class XxlDoneAtEnd {
public:
    explicit XxlDoneAtEnd(XxlScreen& screen) : screen_(screen) {}
    ~XxlDoneAtEnd() { screen_.PictureDone(); }
    XxlDoneAtEnd(const XxlDoneAtEnd&) = delete;
    XxlDoneAtEnd& operator=(const XxlDoneAtEnd&) = delete;

private:
    XxlScreen& screen_;
};

} // namespace

ExplorerController::PictureSize ExplorerController::SizeOf(const Picture& picture)
{
    return {picture.width, picture.height};
}

void ExplorerController::Start(const std::string& folder)
{
    StartFrom(folder);
}

void ExplorerController::StartWithoutStrips()
{
    StartFrom(std::nullopt);
}

void ExplorerController::StartFrom(const std::optional<std::string>& folder)
{
    AsHandler([&] {
        BusyWhile busy(screen_);
        // Whatever happens, the strips and both panes are shown as they stand.
        struct ShowAll {
            ExplorerController& self;
            ~ShowAll()
            {
                self.screen_.ShowStrips(self.state_.MandelStrip, self.state_.JuliaStrip);
                self.screen_.PictureDone(Pane::Julia);
                self.screen_.PictureDone(Pane::Mandel);
            }
        } showAll{*this};

        // Until a pane is drawn, its pixels stand for no view (a failed load
        // leaves both without a picture); the start colour stands for none.
        for (const Pane pane : {Pane::Mandel, Pane::Julia})
            if (ViewsOnScreen<ExplorerRecord>* views = screen_.PaneViews(pane))
                views->Clear();
        if (folder)
            StartExplorer(state_, *folder);
        else
            SetStartState(state_);
        if (Draws(Pane::Julia, false))
            FillJuliaStart(state_, screen_.Canvas(Pane::Julia));
        if (RendersNow(Pane::Mandel, EscapeRenderMayFail(state_.MandelView, {})))
            RenderNow(Pane::Mandel);
        SetCaption(Pane::Mandel);
        SetCaption(Pane::Julia);
        mandelShown_ = state_.MandelView;
        juliaShown_ = JuliaPaneShown{state_.JuliaView, state_.JuliaParameter, false};
    });
}

void ExplorerController::LeftPanePress(LeftPaneMode mode, std::optional<TMouseButton> button, int x, int y,
                                       int width, int height)
{
    if (!button)
        return;
    AsHandler([&] {
        if (mode == LeftPaneMode::Zoom) {
            ZoomView(state_.MandelView, x, y, width, height, *button);
            RedrawMandelPane();
            return;
        }
        // In this mode which button was pressed makes no difference. The Mandelbrot view stays, so
        // the Julia pane alone is redrawn.
        PickJuliaParameter(state_, x, y, width, height);
        RedrawJuliaPane(false);
    });
}

void ExplorerController::RightPanePress(std::optional<TMouseButton> button, int x, int y, int width, int height)
{
    if (!button)
        return;
    AsHandler([&] {
        ZoomView(state_.JuliaView, x, y, width, height, *button);
        RedrawJuliaPane(true);
    });
}

void ExplorerController::Go(const std::string& reText, const std::string& imText)
{
    AsHandler([&] {
        // The real part is stored before the imaginary part is read: when
        // only the second text fails, the first one's value stays.
        state_.JuliaParameter.re = TextToFloat(reText, DecimalSeparator());
        state_.JuliaParameter.im = TextToFloat(imText, DecimalSeparator());
        // Comes after both texts were read: an unreadable text throws before this, and the Julia
        // view keeps its zoom.
        state_.JuliaView = kJuliaStartView;
        RedrawJuliaPane(false);
    });
}

void ExplorerController::MandelXXL(XxlScreen& xxl)
{
    EndGesture();
    lastXxl_ = ExplorerPicture::MandelXXL;
    // The views as the button was pressed: showing the window comes first.
    const ExplorerViews views = Views();
    xxl.SetRecord(Record(ExplorerPicture::MandelXXL, kXXLSize));
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderXxlNow(xxl, ExplorerPicture::MandelXXL,
                 [&](Picture& picture) { RenderPicture(ExplorerPicture::MandelXXL, views, picture); });
}

void ExplorerController::JuliaXXL(XxlScreen& xxl)
{
    EndGesture();
    lastXxl_ = ExplorerPicture::JuliaXXL;
    // The views as the button was pressed: showing the window comes first.
    const ExplorerViews views = Views();
    xxl.SetRecord(Record(ExplorerPicture::JuliaXXL, kXXLSize));
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderXxlNow(xxl, ExplorerPicture::JuliaXXL,
                 [&](Picture& picture) { RenderPicture(ExplorerPicture::JuliaXXL, views, picture); });
}

// The XXL picture's render, over the picture the window has (created on
// first use), and what its pixels then stand for.
template <class Render>
void ExplorerController::RenderXxlNow(XxlScreen& xxl, ExplorerPicture picture, const Render& render)
{
    Picture& canvas = xxl.Canvas();
    RenderTracked(
        xxl.PictureViews(), Record(picture, canvas.width), canvas.width, canvas.height, [&] { render(canvas); },
        render);
}

// A pane's render of the state's view, now, over the pane's picture, and
// what its pixels then stand for.
void ExplorerController::RenderNow(Pane pane)
{
    const ExplorerPicture picture = pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
    const auto render = [this, picture, views = Views()](Picture& target) { RenderPicture(picture, views, target); };
    Picture& canvas = screen_.Canvas(pane);
    RenderTracked(
        screen_.PaneViews(pane), Record(picture, canvas.width), canvas.width, canvas.height, [&] { render(canvas); },
        render);
}

ExplorerViews ExplorerController::Views() const
{
    return ViewsOf(state_);
}

ExplorerRecord ExplorerController::Record(ExplorerPicture picture, int size) const
{
    return RecordOf(Views(), picture, size);
}

void ExplorerController::ShowViews(const ExplorerViews& views)
{
    AsHandler([&] {
        // Both views and the parameter are in place before the first render, so a failure in one
        // pane doesn't keep the other from its new view.
        SetViews(state_, views);
        // Both panes are rendered even when one fails; the first error counts.
        std::exception_ptr firstError;
        try {
            RedrawMandelPane();
        } catch (...) {
            firstError = std::current_exception();
        }
        try {
            RedrawJuliaPane(false);
        } catch (...) {
            // If both panes fail, the Mandelbrot error is kept and this one dropped.
            if (!firstError)
                firstError = std::current_exception();
        }
        if (firstError)
            std::rethrow_exception(firstError);
    });
}

void ExplorerController::ApplyRecord(const ViewRecord& record, XxlScreen* xxl)
{
    RequireProgram(record, ViewProgram::EscapeExplorer);
    const auto& explorer = std::get<ExplorerRecord>(record);
    const ExplorerShown shown{ViewsOf(explorer), true};
    const bool julia = explorer.picture == ExplorerPicture::Julia || explorer.picture == ExplorerPicture::JuliaXXL;
    const ExplorerPicture xxlPicture = julia ? ExplorerPicture::JuliaXXL : ExplorerPicture::MandelXXL;
    EndGesture();
    history_.OpenEntry(shown, [&](const ExplorerShown& entry) { Open(entry, xxl, xxlPicture); });
}

void ExplorerController::Back(XxlScreen* xxl)
{
    EndGesture();
    history_.GoBack([&](const ExplorerShown& entry) { Open(entry, xxl, lastXxl_); });
}

void ExplorerController::Forward(XxlScreen* xxl)
{
    EndGesture();
    history_.GoForward([&](const ExplorerShown& entry) { Open(entry, xxl, lastXxl_); });
}

void ExplorerController::Open(const ExplorerShown& shown, XxlScreen* xxl, ExplorerPicture xxlPicture)
{
    const ExplorerViews& views = shown.views;
    const char separator = DecimalSeparator();
    Picture mandel = MakeWhitePicture(kPaneSize, kPaneSize);
    Picture julia = MakeWhitePicture(kPaneSize, kPaneSize);
    Picture large;
    std::string mandelCaption;
    std::string juliaCaption;
    ParameterTexts texts;
    {
        BusyWhile busy(screen_);
        RenderPicture(ExplorerPicture::Mandel, views, mandel);
        mandelCaption = ZoomCaption(views.mandel.HalfWidth, separator);
        texts = JuliaParameterTexts(views.parameter, separator);
        if (shown.juliaRendered)
            RenderPicture(ExplorerPicture::Julia, views, julia);
        else
            FillJuliaStart(state_, julia);
        juliaCaption = ZoomCaption(views.julia.HalfWidth, separator);
        if (xxl)
            large = XxlPicture(views, xxlPicture, SizeOf(xxl->Canvas()));
    }
    // Nothing failed: the windows change.
    SetViews(state_, views);
    screen_.Canvas(Pane::Mandel) = std::move(mandel);
    if (ViewsOnScreen<ExplorerRecord>* mandelViews = screen_.PaneViews(Pane::Mandel))
        mandelViews->Rendered(Record(ExplorerPicture::Mandel, kPaneSize));
    screen_.PictureDone(Pane::Mandel);
    screen_.SetCaption(Pane::Mandel, mandelCaption);
    screen_.SetParameterTexts(texts.re, texts.im);
    screen_.Canvas(Pane::Julia) = std::move(julia);
    if (ViewsOnScreen<ExplorerRecord>* juliaViews = screen_.PaneViews(Pane::Julia)) {
        if (shown.juliaRendered)
            juliaViews->Rendered(Record(ExplorerPicture::Julia, kPaneSize));
        else
            juliaViews->Clear();
    }
    screen_.PictureDone(Pane::Julia);
    screen_.SetCaption(Pane::Julia, juliaCaption);
    mandelShown_ = views.mandel;
    juliaShown_ = JuliaPaneShown{views.julia, views.parameter, shown.juliaRendered};
    if (xxl)
        ShowXxl(*xxl, xxlPicture, std::move(large));
}

// Puts a rendered XXL picture on the XXL window, with what its pixels stand
// for.
void ExplorerController::ShowXxl(XxlScreen& xxl, ExplorerPicture xxlPicture, Picture large)
{
    lastXxl_ = xxlPicture;
    xxl.SetRecord(Record(xxlPicture, kXXLSize));
    const int size = large.width;
    xxl.Canvas() = std::move(large);
    if (ViewsOnScreen<ExplorerRecord>* xxlViews = xxl.PictureViews())
        xxlViews->Rendered(Record(xxlPicture, size));
    xxl.PictureDone();
}

// The XXL render of a pane, as its "XXL" button renders it, at the size of
// the XXL window's picture.
Picture ExplorerController::XxlPicture(const ExplorerViews& views, ExplorerPicture picture, PictureSize size) const
{
    Picture large = MakeWhitePicture(size.width, size.height);
    RenderPicture(picture, views, large);
    return large;
}

// The one way the controller renders: the picture's view of `views` with its
// strip, as the designed renders do (RenderMandel and RenderJulia for the
// panes, the Julia pane with the clamped parameter; RenderMandelXXL and
// RenderJuliaXXL, the parameter unclamped).
void ExplorerController::RenderPicture(ExplorerPicture picture, const ExplorerViews& views, Picture& target) const
{
    switch (picture) {
    case ExplorerPicture::Mandel:
    case ExplorerPicture::MandelXXL:
        RenderMandelView(views.mandel, state_.MandelStrip, target, threads_);
        return;
    case ExplorerPicture::Julia:
        RenderJuliaView(ClampParameter(views.parameter), views.julia, state_.JuliaStrip, target, threads_);
        return;
    case ExplorerPicture::JuliaXXL:
        RenderJuliaView(views.parameter, views.julia, state_.JuliaStrip, target, threads_);
        return;
    }
}

void ExplorerController::RedrawMandelPane()
{
    // Emptied first: if the render throws, it stays empty and EnterShown can't take the half-drawn
    // pane for the current view.
    mandelShown_.reset();
    RenderMandelPane();
    SetCaption(Pane::Mandel);
    // Also set when the pane is hidden or its render was put off, since it will be drawn for this
    // view.
    mandelShown_ = state_.MandelView;
}

// A zoom of the right pane sets its caption before it renders; every other
// Julia render comes first.
void ExplorerController::RedrawJuliaPane(bool captionFirst)
{
    juliaShown_.reset();
    if (captionFirst)
        SetCaption(Pane::Julia);
    RenderJuliaPane();
    if (!captionFirst)
        SetCaption(Pane::Julia);
    juliaShown_ = JuliaPaneShown{state_.JuliaView, state_.JuliaParameter, true};
}

void ExplorerController::EnterShown()
{
    const ExplorerViews views = Views();
    if (!mandelShown_ || !juliaShown_) {
        history_.LeftCurrent();
        return;
    }
    // The start colour shows no parameter: only a render has to show the
    // state's.
    const ExplorerViews onScreen{*mandelShown_, juliaShown_->view,
                                 juliaShown_->rendered ? juliaShown_->parameter : views.parameter};
    if (SameViews(onScreen, views))
        history_.Shown({views, juliaShown_->rendered});
    else
        history_.LeftCurrent();
}

// A hidden pane is skipped unless its render may fail; then it runs anyway, so that the error is
// still reported.
bool ExplorerController::Draws(Pane pane, bool mayFail) const
{
    return mayFail || screen_.Shows(pane);
}

void ExplorerController::RenderMandelPane()
{
    if (!RendersNow(Pane::Mandel, EscapeRenderMayFail(state_.MandelView, {})))
        return;
    BusyWhile busy(screen_);
    PaneDoneAtEnd done(screen_, Pane::Mandel);
    RenderNow(Pane::Mandel);
}

bool ExplorerController::RendersNow(Pane pane, bool mayFail)
{
    if (!Draws(pane, mayFail))
        return false;
    if (mayFail)
        return true;
    // The render as it would run now, with the views as they are now.
    const ExplorerPicture picture = pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
    std::function<void(Picture&)> render = [this, picture, views = Views()](Picture& target) {
        RenderPicture(picture, views, target);
    };
    return !screen_.DrawLater(pane, std::move(render));
}

// Every Julia render first puts the clamped parameter's texts into the fields.
void ExplorerController::RenderJuliaPane()
{
    const ParameterTexts texts = JuliaParameterTexts(state_.JuliaParameter, DecimalSeparator());
    screen_.SetParameterTexts(texts.re, texts.im);
    if (!RendersNow(Pane::Julia, EscapeRenderMayFail(state_.JuliaView, ClampParameter(state_.JuliaParameter))))
        return;
    BusyWhile busy(screen_);
    PaneDoneAtEnd done(screen_, Pane::Julia);
    RenderNow(Pane::Julia);
}

void ExplorerController::SetCaption(Pane pane)
{
    const TPaneView& view = pane == Pane::Mandel ? state_.MandelView : state_.JuliaView;
    screen_.SetCaption(pane, ZoomCaption(view.HalfWidth, DecimalSeparator()));
}

namespace {

// The channels of the gestures: the kind of input and the picture it acts on.
int WheelChannel(Pane pane, bool xxl)
{
    return (pane == Pane::Mandel ? 0 : 1) + (xxl ? 2 : 0);
}
int PanChannel(Pane pane)
{
    return pane == Pane::Mandel ? 4 : 5;
}

} // namespace

void ExplorerController::PaneWheel(Pane pane, int eighths, int x, int y, int width, int height, std::int64_t ms)
{
    AddToGesture(pane, nullptr, {WheelChannel(pane, false), ms, x, y, eighths, 0},
                 [&](const TPaneView& base, int px, int py, int total, int) {
                     return WheelZoomedView(base, px, py, width, height, total);
                 });
}

void ExplorerController::XxlWheel(XxlScreen& xxl, int eighths, int x, int y, int width, int height,
                                  std::int64_t ms)
{
    const Pane pane = lastXxl_ == ExplorerPicture::JuliaXXL ? Pane::Julia : Pane::Mandel;
    AddToGesture(pane, &xxl, {WheelChannel(pane, true), ms, x, y, eighths, 0},
                 [&](const TPaneView& base, int px, int py, int total, int) {
                     return WheelZoomedView(base, px, py, width, height, total);
                 });
}

void ExplorerController::PanePan(Pane pane, int dx, int dy, int width, int height, std::int64_t ms)
{
    AddToGesture(pane, nullptr, {PanChannel(pane), ms, 0, 0, dx, dy},
                 [&](const TPaneView& base, int, int, int columns, int rows) {
                     return PannedView(base, columns, rows, width, height);
                 });
}

template <class Step>
void ExplorerController::AddToGesture(Pane pane, XxlScreen* xxl, const GestureInput& input, Step&& step)
{
    // A view of the other picture still waiting is shown first.
    if (waiting_ && (waiting_->pane != pane || waiting_->xxl != xxl))
        ShowWaitingView();
    const TPaneView& stateView = pane == Pane::Mandel ? state_.MandelView : state_.JuliaView;
    const TPaneView now = waiting_ ? waiting_->view : stateView;
    const TPaneView reached = gesture_.Add(now, input, step);
    waiting_ = Waiting{pane, reached, xxl, gesture_.Id()};
}

void ExplorerController::ShowWaitingView()
{
    if (!waiting_)
        return;
    const Waiting waiting = *waiting_;
    waiting_.reset();
    ShowPaneView(waiting.pane, waiting.view, waiting.xxl);
    if (!mandelShown_ || !juliaShown_) {
        history_.LeftCurrent();
        return;
    }
    const ExplorerShown shown{Views(), juliaShown_->rendered};
    if (enteredGesture_ == waiting.gesture)
        history_.Replace(shown);
    else
        history_.Shown(shown);
    enteredGesture_ = waiting.gesture;
}

void ExplorerController::ShowPaneView(Pane pane, const TPaneView& view, XxlScreen* xxl)
{
    ExplorerViews views = Views();
    (pane == Pane::Mandel ? views.mandel : views.julia) = view;
    const ExplorerPicture picture = pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
    const ExplorerPicture xxlPicture = pane == Pane::Mandel ? ExplorerPicture::MandelXXL : ExplorerPicture::JuliaXXL;
    const char separator = DecimalSeparator();
    Picture rendered = MakeWhitePicture(kPaneSize, kPaneSize);
    Picture large;
    std::string caption;
    ParameterTexts texts;
    {
        BusyWhile busy(screen_);
        RenderPicture(picture, views, rendered);
        caption = ZoomCaption(view.HalfWidth, separator);
        texts = JuliaParameterTexts(views.parameter, separator);
        if (xxl)
            large = XxlPicture(views, xxlPicture, SizeOf(xxl->Canvas()));
    }
    // Nothing failed: the windows change.
    SetViews(state_, views);
    if (pane == Pane::Julia)
        screen_.SetParameterTexts(texts.re, texts.im);
    screen_.Canvas(pane) = std::move(rendered);
    if (ViewsOnScreen<ExplorerRecord>* paneViews = screen_.PaneViews(pane))
        paneViews->Rendered(Record(picture, kPaneSize));
    screen_.PictureDone(pane);
    screen_.SetCaption(pane, caption);
    if (pane == Pane::Mandel)
        mandelShown_ = view;
    else
        juliaShown_ = JuliaPaneShown{view, views.parameter, true};
    if (xxl)
        ShowXxl(*xxl, xxlPicture, std::move(large));
}

void ExplorerController::EndGesture()
{
    waiting_.reset();
    gesture_.End();
    enteredGesture_.reset();
}
