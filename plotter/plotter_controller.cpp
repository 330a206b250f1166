/*
 * Runs the plot window's actions against a PlotScreen, along two routes. Draw, Reset, ZoomAt and
 * ShowView work on view_ directly and draw onto the screen through DrawPicture, so a failure can
 * leave a partial result. ApplyRecord, Back, Forward and ShowWaitingView go through Open, which
 * draws into a local picture and touches the window only once picture and label exist. WheelAt and
 * Pan draw nothing: they update waiting_, which ShowWaitingView later takes.
 */
#include "plotter/plotter_controller.h"

#include "core/image/picture_files.h"
#include "core/view/pan_view.h"
#include "core/view/wheel_zoom.h"
#include "core/view/same_bits.h"
#include "platform/busy_while.h"
#include "platform/numtext.h"
#include "plotter/plotter_record.h"

bool SamePlotShown::operator()(const PlotShown& a, const PlotShown& b) const
{
    // Step texts are compared as written, so 0,5 and 0,50 count as different.
    return SameBits(a.view, b.view) && a.stepText == b.stepText;
}

void PlotterController::Draw()
{
    AsHandler([this] { DrawPicture(); });
}

void PlotterController::DrawPicture()
{
    screen_.Busy(true);
    // Runs on return and on an exception alike, and shows the picture before the busy state ends.
    // Being a destructor, it must not let an exception out, which would end the program.
    struct AtEnd {
        PlotScreen& screen;
        ~AtEnd()
        {
            // The pixels set before a failure are shown as well.
            screen.PictureDone();
            screen.Busy(false);
        }
    } atEnd{screen_};
    drawnStepText_ = screen_.StepText();
    const int width = screen_.CanvasWidth();
    const int height = screen_.CanvasHeight();
    const char separator = DecimalSeparator();
    // The picture is created at the control's size when the first pixel's
    // colour is known.
    RenderTracked(
        screen_.PictureViews(), PlotShown{view_, drawnStepText_}, width, height,
        [&] {
            DrawVariant(
                variant_, [this]() -> Picture& { return screen_.Canvas(); }, width, height, view_, drawnStepText_,
                separator, threads_);
        },
        [&](Picture& picture) { DrawVariant(variant_, picture, view_, drawnStepText_, separator, threads_); });
}

void PlotterController::Reset()
{
    AsHandler([this] {
        ResetView(view_);
        DrawPicture();
        SetLabel();
    });
}

void PlotterController::ZoomAt(TMouseButton button, int x, int y, int width, int height)
{
    AsHandler([&] {
        // Width and height only place the release in the view; DrawPicture takes the size to draw
        // from the screen.
        ZoomAtPixel(view_, x, y, width, height, button, VariantInfo(variant_).mapping);
        DrawPicture();
        SetLabel();
    });
}

void PlotterController::Save(const std::string& fileNameText) const
{
    // The ending is added to whatever is given: plot becomes plot.bmp, and plot.bmp becomes
    // plot.bmp.bmp.
    SaveRaster(screen_.Raster(), fileNameText + ".bmp");
}

PlotterRecord PlotterController::Record() const
{
    // Takes the step list's field as it stands now, which need not be the text the picture was
    // drawn with.
    return PlotterRecordOf(variant_, view_, screen_.StepText(), DecimalSeparator(), screen_.CanvasWidth());
}

std::optional<PlotterRecord> PlotterController::ShownRecord() const
{
    const ViewsOnScreen<PlotShown>* views = screen_.PictureViews();
    // Null for a screen that does not track its pixels as well as for a picture that is not one
    // whole view.
    const PlotShown* shown = views ? views->Whole() : nullptr;
    if (!shown)
        return std::nullopt;
    return PlotterRecordOf(variant_, shown->view, shown->stepText, DecimalSeparator(), screen_.CanvasWidth());
}

void PlotterController::ShowView(const TPlotView& view)
{
    AsHandler([&] {
        view_ = view;
        DrawPicture();
        SetLabel();
    });
}

void PlotterController::ApplyRecord(const ViewRecord& record)
{
    // Must come before std::get, which would throw std::bad_variant_access for another program's
    // record instead of EViewRecordError.
    RequireProgram(record, ProgramOfVariant(variant_));
    const auto& plotter = std::get<PlotterRecord>(record);
    PlotShown shown{plotter.view, {}};
    if (VariantInfo(variant_).hasStepList)
        shown.stepText = StepTextForLocale(plotter, DecimalSeparator());
    EndGesture();
    history_.OpenEntry(shown, [this](const PlotShown& entry) { Open(entry); });
}

void PlotterController::Back()
{
    EndGesture();
    history_.GoBack([this](const PlotShown& entry) { Open(entry); });
}

void PlotterController::Forward()
{
    EndGesture();
    history_.GoForward([this](const PlotShown& entry) { Open(entry); });
}

void PlotterController::Open(const PlotShown& shown)
{
    const int width = screen_.CanvasWidth();
    const int height = screen_.CanvasHeight();
    Picture picture;
    std::string label;
    {
        BusyWhile busy(screen_);
        DrawVariant(
            variant_,
            [&]() -> Picture& {
                if (picture.Empty())
                    picture = MakeWhitePicture(width, height);
                return picture;
            },
            width, height, shown.view, shown.stepText, DecimalSeparator(), threads_);
        // Computed before anything in the window changes, because a label can fail for a view that
        // draws without error.
        label = ZoomLabelText(shown.view, DecimalSeparator());
    }
    // Nothing failed: the window changes, the view first (the label's short
    // form reads it).
    view_ = shown.view;
    drawnStepText_ = shown.stepText;
    if (VariantInfo(variant_).hasStepList)
        screen_.SetStepText(shown.stepText);
    if (!picture.Empty())
        screen_.Canvas() = std::move(picture);
    // The draw above went into a local picture and not through RenderTracked, so the screen is
    // told here what its pixels stand for, once they are in place.
    if (ViewsOnScreen<PlotShown>* views = screen_.PictureViews())
        views->Rendered(shown);
    screen_.PictureDone();
    screen_.SetZoomLabel(label);
}

void PlotterController::EnterShown()
{
    // A draw alone can show a view whose label fails (a zero half-width); an
    // entry must show again without error, so such a view is none.
    try {
        (void)ZoomLabelText(view_, DecimalSeparator());
    } catch (const Exception&) {
        history_.LeftCurrent();
        return;
    }
    history_.Shown({view_, drawnStepText_});
}

void PlotterController::SetLabel()
{
    screen_.SetZoomLabel(ZoomLabelText(view_, DecimalSeparator()));
}

// The wheel and the arrow keys are told apart as channels of their gestures.
namespace {
constexpr int kWheelChannel = 0;
constexpr int kPanChannel = 1;
} // namespace

void PlotterController::WheelAt(int eighths, int x, int y, std::int64_t ms)
{
    const int width = screen_.CanvasWidth();
    const int height = screen_.CanvasHeight();
    const TRowMapping mapping = VariantInfo(variant_).mapping;
    AddToGesture({kWheelChannel, ms, x, y, eighths, 0}, [&](const TPlotView& base, int px, int py, int total, int) {
        return WheelZoomedView(base, px, py, width, height, mapping, total);
    });
}

void PlotterController::Pan(int dx, int dy, std::int64_t ms)
{
    const int width = screen_.CanvasWidth();
    const int height = screen_.CanvasHeight();
    const TRowMapping mapping = VariantInfo(variant_).mapping;
    AddToGesture({kPanChannel, ms, 0, 0, dx, dy}, [&](const TPlotView& base, int, int, int columns, int rows) {
        return PannedView(base, columns, rows, width, height, mapping);
    });
}

template <class Step>
void PlotterController::AddToGesture(const GestureInput& input, Step&& step)
{
    // Builds on a view still waiting, so that inputs arriving before it is shown are not lost. If
    // Add throws, the assignments below do not happen and the earlier waiting view stays.
    const TPlotView now = waiting_ ? *waiting_ : view_;
    waiting_ = gesture_.Add(now, input, step);
    waitingGesture_ = gesture_.Id();
}

void PlotterController::ShowWaitingView()
{
    if (!waiting_)
        return;
    const PlotShown shown{*waiting_, screen_.StepText()};
    const unsigned gesture = waitingGesture_;
    // Cleared before Open, so that a view that fails is dropped and not tried again; shown and
    // gesture keep what is needed below.
    waiting_.reset();
    Open(shown);
    // The first view shown of a gesture adds an entry and later ones overwrite it, so a gesture
    // shown three times in a row leaves one entry. An empty enteredGesture_ equals no number, so
    // the first case adds.
    if (enteredGesture_ == gesture)
        history_.Replace(shown);
    else
        history_.Shown(shown);
    // Reached only when Open succeeded, so a failed view does not claim the current entry for its
    // gesture.
    enteredGesture_ = gesture;
}

void PlotterController::EndGesture()
{
    // waitingGesture_ can keep its old number, since it is read only while waiting_ holds a view
    // and is set together with it.
    waiting_.reset();
    gesture_.End();
    enteredGesture_.reset();
}
