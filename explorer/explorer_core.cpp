/*
 * Turns an ExplorerState into pictures and texts and applies a press to it. StartExplorer fills
 * the state; ZoomView works on whichever view it is handed, and PickJuliaParameter reads the left
 * view to set the parameter. The render functions then take the view, the strip and the parameter
 * from the state and pass them to the renderers of escape/escape_render.h. Nothing here renders on
 * its own after a change, so the caller decides when the pictures and texts follow the state.
 */
#include "explorer/explorer_core.h"

#include <algorithm>
#include <exception>
#include <span>

#include "core/image/picture_files.h"
#include "platform/numtext.h"

namespace {

// One centre component after a click: ((2X)/W − 1)·h + centre, with 2X formed
// as an integer and the rest left to right in extended.
template <class P>
long double ClickedComponent(int twice, int size, long double halfWidth, long double centre)
{
    // Each intermediate result passes through P::Op, so regrouping the expression would change
    // what is checked. Example: x = 285 of 380 with h = 2 and centre -0.5 gives 570/380 = 1.5,
    // then 0.5, then 1, then 0.5.
    return P::Op(P::Op(P::Op(P::Op(static_cast<long double>(twice) / size) - 1) * halfWidth) + centre);
}

long double ClickedComponentChecked(int position, int size, long double halfWidth, long double centre)
{
    // The doubling is done in int, so a position must stay within half of int's range.
    const int twice = 2 * position;
    return RunChecked([&](auto check) { return ClickedComponent<decltype(check)>(twice, size, halfWidth, centre); });
}

} // namespace

// ---- Start-up --------------------------------------------------------------

std::string PaletteFileName(const std::string& folder, const char* name)
{
    if (folder.empty())
        return name;
    // A trailing slash is not doubled: "pics" and "pics/" both give "pics/00.bmp".
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void SetStartState(ExplorerState& state)
{
    state.MandelView = kMandelStartView;
    state.JuliaView = kJuliaStartView;
    state.JuliaParameter = TExtComplex{0, 0};
}

void StartExplorer(ExplorerState& state, const std::string& folder)
{
    // The strips are loaded in order and the first failure ends the loading;
    // the start state is set all the same, so that the explorer stays usable
    // (with black pictures) instead of working on zero half-widths.
    std::exception_ptr loadError;
    try {
        // A strip is assigned only once its load has returned, so a throw leaves the picture it
        // held before.
        state.MandelStrip = LoadBmpFile(PaletteFileName(folder, kMandelStripFile));
        state.JuliaStrip = LoadBmpFile(PaletteFileName(folder, kJuliaStripFile));
    } catch (...) {
        loadError = std::current_exception();
    }
    SetStartState(state);
    if (loadError)
        std::rethrow_exception(loadError);
}

void FillJuliaStart(const ExplorerState& state, Picture& juliaPicture)
{
    // One lookup serves the whole pane, as the colour does not depend on the pixel.
    const TColor colour = StripLookup(state.JuliaStrip, 0, 0);
    for (int y = 0; y < juliaPicture.height; ++y)
        for (int x = 0; x < juliaPicture.width; ++x)
            SetPixel(juliaPicture, x, y, colour);
}

// ---- Renders -----------------------------------------------------------------

void RenderMandel(const ExplorerState& state, Picture& mandelPicture, int threads)
{
    RenderMandelView(state.MandelView, state.MandelStrip, mandelPicture, threads);
}

TExtComplex ClampParameter(TExtComplex parameter)
{
    // 7.2 becomes 5 and -9 becomes -5. A NaN fails both comparisons and comes back unchanged.
    const auto clamp = [](long double v) { return v > 5 ? 5.0L : (v < -5 ? -5.0L : v); };
    return {clamp(parameter.re), clamp(parameter.im)};
}

ParameterTexts JuliaParameterTexts(TExtComplex parameter, char separator)
{
    const TExtComplex shown = ClampParameter(parameter);
    return {ParameterText(shown.re, separator), ParameterText(shown.im, separator)};
}

void RenderJulia(const ExplorerState& state, TExtComplex parameter, Picture& juliaPicture, int threads)
{
    RenderJuliaView(ClampParameter(parameter), state.JuliaView, state.JuliaStrip, juliaPicture, threads);
}

void RenderMandelXXL(long double c_re, long double c_im, long double h, Picture& picture, const Picture& strip,
                     int threads)
{
    RenderMandelView(TPaneView{c_re, c_im, h}, strip, picture, threads);
}

void RenderJuliaXXL(TExtComplex c, long double c_re, long double c_im, long double h, Picture& picture,
                    const Picture& strip, int threads)
{
    // No clamp here: a stored real part of 7 is rendered as 7, while RenderJulia shows the pane
    // for 5.
    RenderJuliaView(c, TPaneView{c_re, c_im, h}, strip, picture, threads);
}

// ---- Zoom and pick ---------------------------------------------------------

void ZoomView(TPaneView& view, int x, int y, int width, int height, TMouseButton button)
{
    if (button == TMouseButton::mbMiddle)
        return;
    // Kept so that both components are measured in the view that was clicked. Example: (285, 190)
    // of 380 x 380 on the Mandelbrot start view moves the centre from -0.5 + 0i to 0.5 + 0i, and
    // the left button then takes the half-width from 2 to 1.
    const long double h = view.HalfWidth;
    view.CenterRe = ClickedComponentChecked(x, width, h, view.CenterRe);
    view.CenterIm = ClickedComponentChecked(y, height, h, view.CenterIm);
    if (button == TMouseButton::mbLeft)
        view.HalfWidth = RunChecked([&](auto check) { return decltype(check)::Op(h / 2); });
    else
        view.HalfWidth = RunChecked([&](auto check) { return decltype(check)::Op(h * 2); });
}

void PickJuliaParameter(ExplorerState& state, int x, int y, int width, int height)
{
    const TPaneView& m = state.MandelView;
    state.JuliaParameter.re = ClickedComponentChecked(x, width, m.HalfWidth, m.CenterRe);
    state.JuliaParameter.im = ClickedComponentChecked(y, height, m.HalfWidth, m.CenterIm);
    // Reset last, so a fault in either component leaves the Julia view as it was.
    state.JuliaView = kJuliaStartView;
}

// ---- Texts -------------------------------------------------------------------

std::string ZoomCaption(long double halfWidth, char separator)
{
    const long double factor = RunChecked([&](auto check) {
        using P = decltype(check);
        // A half-width of 0.5 gives 1/0.5 = 2, times 200 = 400, shown as "400 %".
        return P::Op(P::Op(1.0L / halfWidth) * 200);
    });
    return FormatFloatWhole(factor, separator) + " %";
}

std::string ParameterText(long double value, char separator)
{
    std::string text = value >= 0 ? "+" : "";
    text += FormatFloat4(value, separator);
    return text;
}
