#include "explorer/explorer_controller.h"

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
    if (Draws(Pane::Mandel, EscapeRenderMayFail(state_.MandelView, {})))
        RenderMandel(state_, screen_.Canvas(Pane::Mandel), threads_);
    SetCaption(Pane::Mandel);
    SetCaption(Pane::Julia);
}

void ExplorerController::LeftPanePress(LeftPaneMode mode, std::optional<TMouseButton> button, int x, int y,
                                       int width, int height)
{
    if (!button)
        return;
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
    ZoomView(state_.JuliaView, x, y, width, height, *button);
    SetCaption(Pane::Julia);
    RenderJuliaPane();
}

void ExplorerController::Go(const std::string& reText, const std::string& imText)
{
    // The real part is stored before the imaginary part is read: when only
    // the second text fails, the first one's value stays.
    state_.JuliaParameter.re = TextToFloat(reText, DecimalSeparator());
    state_.JuliaParameter.im = TextToFloat(imText, DecimalSeparator());
    state_.JuliaView = kJuliaStartView;
    RenderJuliaPane();
    SetCaption(Pane::Julia);
}

void ExplorerController::MandelXXL(XxlScreen& xxl)
{
    const TPaneView view = state_.MandelView;
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderMandelXXL(view.CenterRe, view.CenterIm, view.HalfWidth, xxl.Canvas(), state_.MandelStrip, threads_);
}

void ExplorerController::JuliaXXL(XxlScreen& xxl)
{
    const TPaneView view = state_.JuliaView;
    xxl.ShowInFront();
    BusyWhile busy(xxl);
    XxlDoneAtEnd done(xxl);
    RenderJuliaXXL(state_.JuliaParameter, view.CenterRe, view.CenterIm, view.HalfWidth, xxl.Canvas(),
                   state_.JuliaStrip, threads_);
}

bool ExplorerController::Draws(Pane pane, bool mayFail) const
{
    return mayFail || screen_.Shows(pane);
}

void ExplorerController::RenderMandelPane()
{
    if (!Draws(Pane::Mandel, EscapeRenderMayFail(state_.MandelView, {})))
        return;
    BusyWhile busy(screen_);
    PaneDoneAtEnd done(screen_, Pane::Mandel);
    RenderMandel(state_, screen_.Canvas(Pane::Mandel), threads_);
}

// Every Julia render first puts the clamped parameter's texts into the fields.
void ExplorerController::RenderJuliaPane()
{
    const ParameterTexts texts = JuliaParameterTexts(state_.JuliaParameter, DecimalSeparator());
    screen_.SetParameterTexts(texts.re, texts.im);
    if (!Draws(Pane::Julia, EscapeRenderMayFail(state_.JuliaView, ClampParameter(state_.JuliaParameter))))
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
