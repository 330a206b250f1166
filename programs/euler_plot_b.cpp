// euler_plot_b: where the explicit Euler method ends up from every start point (right-hand side B).
#include "plotter/qt/Unit1.h"

int main(int argc, char** argv)
{
    return RunPlotter(argc, argv, PlotVariant::EulerB);
}
