/*
 * Turns a computed orbit into text: one numbered line per iterate, then an outcome line. The three
 * functions for whole orbits share one path: IterateLines builds the table, a fault then ends the
 * text with its message, and only without a fault are counts, stop reasons and roots put into
 * words. Numbers pass through Exact for the hexadecimal form and Decimal for the readable one, and
 * only the second follows the caller's separator. No state is kept between calls.
 */
#include "programs/plane_render/orbit_lines.h"

#include <cstdio>
#include <type_traits>
#include <vector>

#include "core/numbers/exact_numbers.h"
#include "platform/errors.h"

namespace {

std::string WithSeparator(std::string text, char separator)
{
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

template <class T>
std::string Exact(T value)
{
    // Chosen at compile time from the component's type, so a long double is written with the
    // digits of its own format.
    if constexpr (std::is_same_v<T, long double>)
        return HexExtended(value);
    else
        return HexDouble(value);
}

template <class T>
std::string Decimal(T value, char separator)
{
    return WithSeparator(ShortDecimal(value), separator);
}

template <class Z>
std::string ComplexText(Z z, char separator)
{
    return Exact(z.re) + ' ' + Exact(z.im) + "  " + Decimal(z.re, separator) + ' ' + Decimal(z.im, separator);
}

template <class Z>
std::string IterateLine(std::size_t index, const Z& z, char separator)
{
    // Room for the largest 64-bit index: 20 digits, two blanks and the closing null make 23. Width
    // 3 is a minimum, so index 7 is padded to three columns and index 1000 takes four.
    char number[24];
    std::snprintf(number, sizeof number, "%3zu  ", index);
    return number + ComplexText(z, separator) + '\n';
}

// z0, then z1, z2, ...
template <class Z>
std::string IterateLines(const Z& start, const std::vector<Z>& iterates, char separator)
{
    std::string text = IterateLine(0, start, separator);
    // The start is not part of `iterates`: element 0 is z1, hence n + 1. With no iterates the text
    // is the start's line alone.
    for (std::size_t n = 0; n < iterates.size(); ++n)
        text += IterateLine(n + 1, iterates[n], separator);
    return text;
}

// The fault's German message, as the error box words it.
std::string FaultMessage(FloatFault fault)
{
    // The wording is obtained by really raising the fault and catching it, so it stays that of the
    // exception itself.
    try {
        RaiseFloatFault(fault);
    } catch (const Exception& error) {
        return ErrorBoxText(error.Message());
    }
    return {};
}

std::string FaultOutcome(FloatFault fault, std::size_t formed)
{
    // `formed` is also the number on the last iterate line above; 0 means that the fault came
    // before z1 was formed.
    return "outcome: error after iterate " + std::to_string(formed) + ": " + FaultMessage(fault) + '\n';
}

const char* EulerStopWords(EulerStop stop)
{
    switch (stop) {
    case EulerStop::StepCap:
        return "the limit of 300 steps";
    case EulerStop::NearOrigin:
        return "modulus <= 10^-6";
    case EulerStop::FarAway:
        return "modulus >= 10^6";
    case EulerStop::None:
        break;
    }
    // None leaves the switch by its break and ends here.
    return "nothing";
}

const char* NewtonStopWords(NewtonStop stop)
{
    switch (stop) {
    case NewtonStop::Origin:
        return "reached the origin";
    case NewtonStop::Settled:
        return "settled (the last step moved it no more than 1e-5)";
    case NewtonStop::StepLimit:
        return "stopped by the limit of 256 steps";
    case NewtonStop::None:
        break;
    }
    return "not stopped";
}

std::string Steps(std::int32_t n)
{
    return std::to_string(n) + (n == 1 ? " step" : " steps");
}

} // namespace

std::string ComplexInputLine(const char* name, TExtComplex z, char separator)
{
    return std::string(name) + ' ' + ComplexText(z, separator) + '\n';
}

std::string ComplexInputLine(const char* name, TComplex z, char separator)
{
    return std::string(name) + ' ' + ComplexText(z, separator) + '\n';
}

std::string RealInputLine(const char* name, double value, char separator)
{
    return std::string(name) + ' ' + Exact(value) + "  " + Decimal(value, separator) + '\n';
}

std::string EscapeOrbitLines(const EscapeOrbit& orbit, char separator)
{
    std::string text = IterateLines(orbit.start, orbit.iterates, separator);
    if (orbit.fault != FloatFault::None)
        return text + FaultOutcome(orbit.fault, orbit.iterates.size());
    const std::string count = "outcome: count " + std::to_string(orbit.count);
    // The count is one less than the escaping iterate's number: count 3 reads "iterate 4 is the
    // first whose modulus reaches 4".
    if (orbit.Stays())
        return text + count + ": stays (iterates 1 to 255 below modulus 4; iterate 256 is not tested)\n";
    return text + count + ": escapes (iterate " + std::to_string(orbit.count + 1) +
           " is the first whose modulus reaches 4)\n";
}

std::string EulerOrbitLines(const EulerOrbit& orbit, char separator)
{
    std::string text = IterateLines(orbit.start, orbit.iterates, separator);
    if (orbit.fault != FloatFault::None)
        return text + FaultOutcome(orbit.fault, orbit.iterates.size());
    // The words after the modulus follow `orbit.inside`; the modulus is not compared again here,
    // so whoever fills the orbit must keep the two in agreement.
    return text + "outcome: " + Steps(orbit.steps) + ", stopped by " + EulerStopWords(orbit.stop) +
           "; last modulus " + Exact(orbit.lastModulus) + " (" + Decimal(orbit.lastModulus, separator) + ")" +
           (orbit.inside ? " < 1: inside, the palette colour\n" : " >= 1: black\n");
}

std::string NewtonOrbitLines(NewtonVariant variant, const NewtonOrbit& orbit, char separator)
{
    std::string text = IterateLines(orbit.start, orbit.iterates, separator);
    if (orbit.fault != FloatFault::None)
        return text + FaultOutcome(orbit.fault, orbit.iterates.size());
    text += "outcome: " + Steps(orbit.end.count) + ", " + NewtonStopWords(orbit.stop);
    // Variant B words its colour by the step count and returns here; the root is looked at only
    // for the other variants.
    if (variant == NewtonVariant::B) {
        // The colour is the strip's at column count - 1; no step looks
        // outside the strip.
        if (orbit.end.count == 0)
            return text + ": black\n";
        return text + ": the colour of " + Steps(orbit.end.count) + "\n";
    }
    // `orbit.root` counts from 1, with 0 for no root, so root 2 reads roots[1]. It must lie in 0
    // to 3.
    static const TComplex roots[] = {kNewtonRoot1, kNewtonRoot2, kNewtonRoot3};
    if (orbit.root == 0)
        return text + (orbit.stop == NewtonStop::Origin ? ": black\n" : "; near no root: black\n");
    const TComplex root = roots[orbit.root - 1];
    return text + "; at root " + std::to_string(orbit.root) + " (" + Decimal(root.re, separator) + ' ' +
           Decimal(root.im, separator) + "): its colour\n";
}
