// The explorer without a window: its state (the two pane views, the Julia
// parameter, the two palette strips), the start-up, the render family, the
// click zoom, the parameter pick and the texts the main window shows.
//
// The main window holds one ExplorerState as its unit-level state and calls
// these functions from its handlers; every function that computes runs its
// arithmetic checked and throws the first floating-point fault, which ends
// the handler where it is raised (what was changed before stays changed).
#pragma once

#include <string>

#include "core/view/program_table.h"
#include "escape/escape_render.h"
#include "platform/mouse_button.h"
#include "platform/picture.h"

inline constexpr int kPaneSize = ProgramInfoOf(ViewProgram::EscapeExplorer).pictureSize; // the two panes' pictures, 380 x 380
inline constexpr int kXXLSize = 1600;  // the XXL picture, 1600 x 1600

inline constexpr TPaneView kMandelStartView{-0.5L, 0.0L, 2.0L};
inline constexpr TPaneView kJuliaStartView{0.0L, 0.0L, 2.0L};

inline constexpr const char* kMandelStripFile = "00.bmp";
inline constexpr const char* kJuliaStripFile = "01.bmp";

struct ExplorerState {
    TPaneView MandelView;
    TPaneView JuliaView;
    TExtComplex JuliaParameter; // as picked or typed, never clamped
    Picture MandelStrip;        // empty until loaded: every lookup paints black
    Picture JuliaStrip;
};

// ---- Start-up --------------------------------------------------------------

// The name a palette file is loaded by: the bare name for the working
// directory (an empty folder), otherwise folder/name.
std::string PaletteFileName(const std::string& folder, const char* name);

// The start views and parameter: MandelView −0.5 + 0i, JuliaView 0 + 0i, both
// half-width 2; JuliaParameter 0 + 0i.
void SetStartState(ExplorerState& state);

// Loads the Mandelbrot strip ("00.bmp"), then the Julia strip ("01.bmp"),
// and sets the start state. A load failure is rethrown, but only after the
// start state is set, so that zooms, picks and "Go" keep working afterwards
// (lookups in a strip that was not loaded paint black). A failing "00.bmp"
// leaves both strips unloaded, a failing "01.bmp" only the Julia strip.
void StartExplorer(ExplorerState& state, const std::string& folder = {});

// The Julia pane before its first render: every pixel the colour of the
// Julia strip at (0, 0).
void FillJuliaStart(const ExplorerState& state, Picture& juliaPicture);

// ---- Renders -----------------------------------------------------------------
//
// The panes and the XXL pictures, rendered as escape/escape_render.h renders
// a view (all cores, the one-pixel loop's pictures and errors).

// The left pane: MandelView with the Mandelbrot strip.
void RenderMandel(const ExplorerState& state, Picture& mandelPicture, int threads = 0);

// The copy of a parameter the right pane shows: each component limited to
// [−5, 5] (exactly ±5 stay).
TExtComplex ClampParameter(TExtComplex parameter);

struct ParameterTexts {
    std::string re;
    std::string im;
};
// The texts a Julia render puts into the two parameter fields before its
// loop: ParameterText of each component of the clamped copy.
ParameterTexts JuliaParameterTexts(TExtComplex parameter, char separator);

// The right pane: JuliaView with the Julia strip, for the clamped copy of
// `parameter` (the window passes JuliaParameter and shows
// JuliaParameterTexts(parameter) first).
void RenderJulia(const ExplorerState& state, TExtComplex parameter, Picture& juliaPicture, int threads = 0);

// The XXL renders: the view with centre c_re + c_im·i and half-width h over
// `picture` (1600 x 1600 in the XXL window); the Julia parameter unclamped.
void RenderMandelXXL(long double c_re, long double c_im, long double h, Picture& picture, const Picture& strip,
                     int threads = 0);
void RenderJuliaXXL(TExtComplex c, long double c_re, long double c_im, long double h, Picture& picture,
                    const Picture& strip, int threads = 0);

// ---- Zoom and pick ---------------------------------------------------------

// Recentres `view` on the click at (X, Y) of a W x H picture and halves
// (left button) or doubles (right button) its half-width; the middle button
// changes nothing. Each centre component is ((2X)/W − 1)·h + centre with the
// old h; a component is stored as soon as it is computed, the scaling last.
void ZoomView(TPaneView& view, int x, int y, int width, int height, TMouseButton button);

// A press in the Mandelbrot picture (W x H) in "Juliamenge" mode, any button:
// JuliaParameter ← the clicked point of MandelView (real part stored first),
// then JuliaView ← 0 + 0i, half-width 2. The caller then renders the Julia
// pane (JuliaParameterTexts, RenderJulia) as after every parameter change.
void PickJuliaParameter(ExplorerState& state, int x, int y, int width, int height);

// ---- Texts -------------------------------------------------------------------

// "100 %" for a half-width of 2: f = (1/h)·200 in extended, as a whole number
// (halves away from zero; general format from 10^18 on), then " %".
// EZeroDivide for a half-width of 0.
std::string ZoomCaption(long double halfWidth, char separator);

// "+0,0000" for 0: "+" when v >= 0 (also −0), then v with four decimals.
std::string ParameterText(long double value, char separator);
