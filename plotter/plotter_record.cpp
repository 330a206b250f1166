/*
 * Turns plotter state into a record and finds a step text that means the same number under another
 * decimal separator. PlotterRecordOf stores the typed text together with the value it converts to.
 * StepTextForLocale later tries candidate texts from the most familiar to the most exact,
 * converting each as the plotter would and comparing it with the stored value.
 */
#include "plotter/plotter_record.h"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/numbers/exact_numbers.h"
#include "euler/euler.h"

namespace {

// The step a text gives under `separator`, if it is a number.
std::optional<double> StepOfText(const std::string& text, char separator)
{
    try {
        return EulerStepSize(text, separator);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

bool GivesStep(const std::string& text, char separator, double step)
{
    const std::optional<double> value = StepOfText(text, separator);
    // Compares bits, not values: 0.0 and -0.0 count as different steps, and a NaN matches itself
    // when its bits agree.
    return value && std::memcmp(&*value, &step, sizeof step) == 0;
}

std::string WithSeparator(std::string text, char separator)
{
    for (char& c : text)
        if (c == '.' || c == ',')
            c = separator;
    return text;
}

// The step with 21 significant digits: within 10^-21 of it, so that the
// conversion through extended cannot reach the next double.
std::string LongDecimal(double value)
{
    std::array<char, 64> buffer{};
    // Precision 20 counts the digits after the point, so with the leading digit there are 21. The
    // longest result, such as -d.(20 digits)e-308, has 28 characters and fits the buffer.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, 20);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

PlotterRecord PlotterRecordOf(PlotVariant variant, const TPlotView& view, const std::string& stepText,
                              char separator, int size)
{
    PlotterRecord record;
    record.program = ProgramOfVariant(variant);
    record.view = view;
    record.size = size;
    if (VariantInfo(variant).hasStepList) {
        record.stepText = stepText;
        record.step = StepOfText(stepText, separator);
    }
    return record;
}

std::string StepTextForLocale(const PlotterRecord& record, char separator)
{
    if (!record.step)
        return record.stepText;
    const double step = *record.step;
    for (const std::string& text : {record.stepText, WithSeparator(record.stepText, separator),
                                    WithSeparator(ShortDecimal(step), separator)})
        if (GivesStep(text, separator, step))
            return text;
    return WithSeparator(LongDecimal(step), separator);
}
