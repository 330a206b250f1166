// The plotters' side of a view record: the record of a plotter's state, and
// the step list's text that gives a record's step under the locale it is
// read in. Which program a variant is: core/view/program_table.h.
#pragma once

#include <string>

#include "core/view/view_record.h"
#include "plotter/plot_draw.h"

// The record of a plotter's state: its view, its step list's text (Euler
// only) with the value that text converts to under `separator`, and the
// picture's size.
PlotterRecord PlotterRecordOf(PlotVariant variant, const TPlotView& view, const std::string& stepText,
                              char separator, int size);

// The step list's text to show for a record under `separator`, so that a
// record written under one locale draws the same picture under another: the
// text as typed when it converts to the recorded step; else the same text
// with the other decimal separator ("," or ".") changed to `separator`, when
// that converts to it; else the shortest decimal text of the step that does.
// A record without a step value (its text was no number) gives its text as
// typed.
std::string StepTextForLocale(const PlotterRecord& record, char separator);
