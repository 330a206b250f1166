#include "plotter/plotter_controller.h"

#include "core/picture_files.h"
#include "platform/numtext.h"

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
    ResetView(view_);
    Draw();
    SetLabel();
}

void PlotterController::ZoomAt(TMouseButton button, int x, int y, int width, int height)
{
    ZoomAtPixel(view_, x, y, width, height, button, VariantInfo(variant_).mapping);
    Draw();
    SetLabel();
}

void PlotterController::Save(const std::string& fileNameText) const
{
    SaveRaster(screen_.Raster(), fileNameText + ".bmp");
}

void PlotterController::SetLabel()
{
    screen_.SetZoomLabel(ZoomLabelText(view_, DecimalSeparator()));
}
