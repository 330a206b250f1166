// newton_plot_a: the basins of Newton's method (z^3 - 1, coloured by root).
#include "plotter/qt/Unit1.h"

int main(int argc, char** argv)
{
    return RunPlotter(argc, argv, PlotVariant::NewtonA);
}
