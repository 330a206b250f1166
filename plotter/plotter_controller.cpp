#include "plotter/plotter_controller.h"

#include <cstring>

#include "core/picture_files.h"
#include "platform/numtext.h"
#include "plotter/plotter_record.h"

// Counts a handler as a change of the view for Back when the view differs at
// its end from the one at its start, also when it ends with an error.
class PlotViewChange {
public:
    explicit PlotViewChange(PlotterController& controller) : controller_(controller), before_(controller.view_) {}
    ~PlotViewChange()
    {
        if (std::memcmp(&before_, &controller_.view_, sizeof before_) != 0)
            controller_.history_.Changed(before_);
    }
    PlotViewChange(const PlotViewChange&) = delete;
    PlotViewChange& operator=(const PlotViewChange&) = delete;

private:
    PlotterController& controller_;
    TPlotView before_;
};

void PlotterController::Draw()
{
    screen_.Busy(true);
    struct AtEnd {
        PlotScreen& screen;
        ~AtEnd()
        {
            // The pixels set before a failure are shown as well.
            screen.PictureDone();
            screen.Busy(false);
        }
    } atEnd{screen_};
    const std::string stepText = screen_.StepText();
    // The picture is created at the control's size when the first pixel's
    // colour is known.
    DrawVariant(
        variant_, [this]() -> Picture& { return screen_.Canvas(); }, screen_.CanvasWidth(), screen_.CanvasHeight(),
        view_, stepText, DecimalSeparator(), threads_);
}

void PlotterController::Reset()
{
    PlotViewChange change(*this);
    ResetView(view_);
    Draw();
    SetLabel();
}

void PlotterController::ZoomAt(TMouseButton button, int x, int y, int width, int height)
{
    PlotViewChange change(*this);
    ZoomAtPixel(view_, x, y, width, height, button, VariantInfo(variant_).mapping);
    Draw();
    SetLabel();
}

void PlotterController::Save(const std::string& fileNameText) const
{
    SaveRaster(screen_.Raster(), fileNameText + ".bmp");
}

PlotterRecord PlotterController::Record() const
{
    return PlotterRecordOf(variant_, view_, screen_.StepText(), DecimalSeparator(), screen_.CanvasWidth());
}

void PlotterController::ShowView(const TPlotView& view)
{
    PlotViewChange change(*this);
    Show(view);
}

void PlotterController::ApplyRecord(const ViewRecord& record)
{
    RequireProgram(record, ProgramOfVariant(variant_));
    const auto& plotter = std::get<PlotterRecord>(record);
    if (VariantInfo(variant_).hasStepList)
        screen_.SetStepText(StepTextForLocale(plotter, DecimalSeparator()));
    ShowView(plotter.view);
}

void PlotterController::Back()
{
    if (const auto view = history_.Back(view_))
        Show(*view);
}

void PlotterController::Forward()
{
    if (const auto view = history_.Forward(view_))
        Show(*view);
}

void PlotterController::Show(const TPlotView& view)
{
    view_ = view;
    Draw();
    SetLabel();
}

void PlotterController::SetLabel()
{
    screen_.SetZoomLabel(ZoomLabelText(view_, DecimalSeparator()));
}
