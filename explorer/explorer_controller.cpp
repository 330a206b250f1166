#include "explorer/explorer_controller.h"

#include <exception>

#include "platform/numtext.h"

namespace {

using Pane = ExplorerScreen::Pane;

// Marks a computation on a screen for as long as it runs.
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

// Counts a handler as a change of the views for Back when the views differ
// at its end from those at its start, also when it ends with an error.
class ViewsChange {
public:
    explicit ViewsChange(ExplorerController& controller)
        : controller_(controller), before_(controller.Views())
    {
    }
    ~ViewsChange()
    {
        if (!SameViews(before_, controller_.Views()))
            controller_.history_.Changed(before_);
    }
    ViewsChange(const ViewsChange&) = delete;
    ViewsChange& operator=(const ViewsChange&) = delete;

private:
    ExplorerController& controller_;
    ExplorerViews before_;
};

void ExplorerController::Start(const std::string& folder)
{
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

    StartExplorer(state_, folder);
    if (Draws(Pane::Julia, false))
        FillJuliaStart(state_, screen_.Canvas(Pane::Julia));
    if (RendersNow(Pane::Mandel, EscapeRenderMayFail(state_.MandelView, {})))
        RenderMandel(state_, screen_.Canvas(Pane::Mandel), threads_);
    SetCaption(Pane::Mandel);
    SetCaption(Pane::Julia);
}

void ExplorerController::LeftPanePress(LeftPaneMode mode, std::optional<TMouseButton> button, int x, int y,
                                       int width, int height)
{
    if (!button)
        return;
    ViewsChange change(*this);
    if (mode == LeftPaneMode::Zoom) {
        ZoomView(state_.MandelView, x, y, width, height, *button);
        RenderMandelPane();
        SetCaption(Pane::Mandel);
        return;
    }
    PickJuliaParameter(state_, x, y, width, height);
    RenderJuliaPane();
    SetCaption(Pane::Julia);
}

void ExplorerController::RightPanePress(std::optional<TMouseButton> button, int x, int y, int width, int height)
{
    if (!button)
        return;
    ViewsChange change(*this);
    ZoomView(state_.JuliaView, x, y, width, height, *button);
    SetCaption(Pane::Julia);
    RenderJuliaPane();
}

void ExplorerController::Go(const std::string& reText, const std::string& imText)
{
    // The real part is stored before the imaginary part is read: when only
    // the second text fails, the first one's value stays.
    ViewsChange change(*this);
    state_.JuliaParameter.re = TextToFloat(reText, DecimalSeparator());
    state_.JuliaParameter.im = TextToFloat(imText, DecimalSeparator());
    state_.JuliaView = kJuliaStartView;
    RenderJuliaPane();
    SetCaption(Pane::Julia);
}

void ExplorerController::MandelXXL(XxlScreen& xxl)
{
    const TPaneView view = state_.MandelView;
    xxl.SetRecord(Record(ExplorerPicture::MandelXXL, kXXLSize));
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderMandelXXL(view.CenterRe, view.CenterIm, view.HalfWidth, xxl.Canvas(), state_.MandelStrip, threads_);
}

void ExplorerController::JuliaXXL(XxlScreen& xxl)
{
    const TPaneView view = state_.JuliaView;
    xxl.SetRecord(Record(ExplorerPicture::JuliaXXL, kXXLSize));
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderJuliaXXL(state_.JuliaParameter, view.CenterRe, view.CenterIm, view.HalfWidth, xxl.Canvas(),
                   state_.JuliaStrip, threads_);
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
    ViewsChange change(*this);
    Show(views);
}

void ExplorerController::ApplyRecord(const ViewRecord& record)
{
    RequireProgram(record, ViewProgram::EscapeExplorer);
    ShowViews(ViewsOf(std::get<ExplorerRecord>(record)));
}

void ExplorerController::Back()
{
    if (const auto views = history_.Back(Views()))
        Show(*views);
}

void ExplorerController::Forward()
{
    if (const auto views = history_.Forward(Views()))
        Show(*views);
}

void ExplorerController::Show(const ExplorerViews& views)
{
    SetViews(state_, views);
    // Both panes are rendered even when one fails; the first error counts.
    std::exception_ptr firstError;
    try {
        RenderMandelPane();
        SetCaption(Pane::Mandel);
    } catch (...) {
        firstError = std::current_exception();
    }
    try {
        RenderJuliaPane();
        SetCaption(Pane::Julia);
    } catch (...) {
        if (!firstError)
            firstError = std::current_exception();
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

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
    RenderMandel(state_, screen_.Canvas(Pane::Mandel), threads_);
}

bool ExplorerController::RendersNow(Pane pane, bool mayFail)
{
    if (!Draws(pane, mayFail))
        return false;
    if (mayFail)
        return true;
    // The render as it would run now, with the views as they are now.
    std::function<void(Picture&)> render;
    if (pane == Pane::Mandel)
        render = [view = state_.MandelView, &strip = state_.MandelStrip, threads = threads_](Picture& picture) {
            RenderMandelView(view, strip, picture, threads);
        };
    else
        render = [c = ClampParameter(state_.JuliaParameter), view = state_.JuliaView, &strip = state_.JuliaStrip,
                  threads = threads_](Picture& picture) { RenderJuliaView(c, view, strip, picture, threads); };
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
    RenderJulia(state_, state_.JuliaParameter, screen_.Canvas(Pane::Julia), threads_);
}

void ExplorerController::SetCaption(Pane pane)
{
    const TPaneView& view = pane == Pane::Mandel ? state_.MandelView : state_.JuliaView;
    screen_.SetCaption(pane, ZoomCaption(view.HalfWidth, DecimalSeparator()));
}
