// newton_plot_b: the basins of Newton's method (z^5 - 1, coloured by step count).
#include "plotter/qt/Unit1.h"

int main(int argc, char** argv)
{
    return RunPlotter(argc, argv, PlotVariant::NewtonB);
}
