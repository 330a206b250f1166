// plane_render orbit, run as the real program: its lines against the
// tracers, its failures and its usage errors.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "core/numbers/exact_numbers.h"
#include "core/image/picture_files.h"
#include "euler/euler_orbit.h"
#include "platform/fpenv.h"
#include "tests/render/render_runs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using render_runs::kComma;

// Splits at newlines and keeps empty lines in the middle, while the newline that ends the text
// adds no empty line after it. That matters to the tests that count lines or take back() as the
// outcome. Empty text gives an empty vector, which has no back().
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at any run of blanks, so the padding before an index and the double space before the
// decimals vanish: "  0  0x8p-4 0x0p+0  0.5 0" gives five words.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// An iterate line: index, real and imaginary part exactly, then as decimals.
struct IterateLine {
    int index = -1;
    double re = 0, im = 0;
    std::string decimalRe, decimalIm;
};

// Gives nullopt for any line that is not of the iterate form, so a test can assert on the result
// before it reads the fields.
std::optional<IterateLine> ParseIterate(const std::string& line)
{
    const std::vector<std::string> w = Words(line);
    // The count alone is not enough: a heading such as "point 0x1p-1 0x1p-2  0.5 0.25" has five
    // words too, and only its first word, which is not all digits, tells it from an iterate.
    if (w.size() != 5 || w[0].find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::optional<double> re = ParseExactDouble(w[1]), im = ParseExactDouble(w[2]);
    // Both exact words must parse, and the real part must also be written in hexadecimal, so a
    // decimal in that column is refused even though it would parse as a number.
    if (!re || !im || w[1].find("0x") == std::string::npos)
        return std::nullopt;
    // The decimals stay text here, because their separator depends on the locale of the run;
    // DecimalValue reads them later.
    return IterateLine{std::stoi(w[0]), *re, *im, w[3], w[4]};
}

// The decimal as written with `separator`, read back with a point.
double DecimalValue(std::string text, char separator)
{
    // With ',' the text "0,05" becomes "0.05"; with '.' nothing changes. A point in a text that
    // should have a comma passes through unnoticed, so the caller has to look for the wrong
    // separator itself.
    for (char& c : text)
        if (c == separator)
            c = '.';
    // Unreadable text becomes a number that differs from the iterates it is compared with, so the
    // comparison fails with a message instead of the test reading an empty optional.
    return ParseExactDouble(text).value_or(-12345.0);
}

// The tests use Run and folder_ from the base; files a run writes by a bare name, such as b.png,
// are found again in folder_.
class OrbitCommand : public render_runs::CommandTest {
protected:
    OrbitCommand() : CommandTest("orbit-command") {}
};

} // namespace

// One line per iterate from z0, exactly the tracer's, with decimals in the
// locale's separator that read back as the same values; the step follows
// the locale too.
TEST_F(OrbitCommand, EulerLinesAreTheTracersIterates)
{
    // The same inputs as the command line below, traced in this process: 0x1p-2 is 0.25, and the
    // step is the double nearest to 0.05.
    const EulerOrbit orbit = TraceEulerOrbit(EulerRhs::B, {0.5, 0.25}, 0.05);
    // A fault would cut the iterates short, and the lines would then be measured against an
    // incomplete orbit.
    ASSERT_EQ(orbit.fault, FloatFault::None);
    // Only the step's text changes with the locale. The point is given as 0.5 and 0x1p-2 in both
    // runs, and is read the same under the comma locale.
    for (const auto& [locale, separator, step] :
         {std::tuple{kComma, ',', "0,05"}, std::tuple{"C", '.', "0.05"}}) {
        const test_support::ProgramRun r = Run(std::string("orbit euler_b --step ") + step + " --point 0.5 0x1p-2", locale);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = Lines(r.out);
        // Two headings, the start z0, the iterates and the outcome; 300 iterates make 304 lines.
        // The fixed indices below rest on this count.
        ASSERT_EQ(lines.size(), 2 + 1 + orbit.iterates.size() + 1) << r.out;
        EXPECT_EQ(lines[0], std::string("point 0x1p-1 0x1p-2  0") + separator + "5 0" + separator + "25");
        EXPECT_EQ(lines[1], std::string("step 0x1.999999999999ap-5  0") + separator + "05");
        for (std::size_t n = 0; n <= orbit.iterates.size(); ++n) {
            const std::optional<IterateLine> line = ParseIterate(lines[2 + n]);
            ASSERT_TRUE(line) << lines[2 + n];
            const TComplex z = n == 0 ? orbit.start : orbit.iterates[n - 1];
            EXPECT_EQ(line->index, static_cast<int>(n));
            // Real and imaginary part are joined as hexadecimal text, so a failure shows both
            // parts of both points exactly.
            EXPECT_EQ(HexDouble(line->re) + HexDouble(line->im), HexDouble(z.re) + HexDouble(z.im)) << lines[2 + n];
            EXPECT_EQ(DecimalValue(line->decimalRe, separator), z.re) << lines[2 + n];
            EXPECT_EQ(DecimalValue(line->decimalIm, separator), z.im) << lines[2 + n];
            // Needed beside the two value checks: under the comma locale a wrongly printed "0.25"
            // would still read back as 0.25 there.
            EXPECT_EQ(line->decimalRe.find(separator == ',' ? '.' : ','), std::string::npos) << lines[2 + n];
        }
        EXPECT_EQ(lines.back(), "outcome: 300 steps, stopped by the limit of 300 steps; last modulus " +
                                    HexDouble(orbit.lastModulus) + " (1" + separator + "0009681400585067) >= 1: black");
    }
}

// The separator comes from the first of LC_ALL, LC_NUMERIC and LANG that is
// set, as the windows read it; the other categories do not count.
TEST_F(OrbitCommand, SeparatorFollowsTheFirstLocaleVariableSet)
{
    // A std::string, because two character pointers cannot be joined with + in the table below.
    const std::string comma = std::string(kComma);
    // Each row gives the variables set and the separator expected. An empty LC_ALL counts as not
    // set, so LANG decides in that row. An unknown locale in LC_ALL does count as set: it hides
    // the comma of LC_NUMERIC and leaves the point.
    for (const auto& [environment, separator] : {
             std::pair{"LC_NUMERIC=" + comma, ','},
             std::pair{"LANG=" + comma, ','},
             std::pair{"LC_NUMERIC=" + comma + " LANG=C", ','},
             std::pair{"LC_NUMERIC=C LANG=" + comma, '.'},
             std::pair{"LC_ALL=C LC_NUMERIC=" + comma, '.'},
             std::pair{"LC_ALL=" + comma + " LC_NUMERIC=C", ','},
             std::pair{"LC_ALL= LANG=" + comma, ','},
             std::pair{"LC_MESSAGES=" + comma, '.'},
             std::pair{std::string("LC_ALL=no_SUCH.LOCALE LC_NUMERIC=") + comma, '.'},
         }) {
        // The step is written with the expected separator, so each row tests reading as well as
        // printing: a wrong choice makes the run fail on its own input.
        const std::string step = std::string("0") + separator + "05";
        // The three variables are removed first, or those of the machine running the tests would
        // decide the rows that leave them out. The environment text is not quoted, so that the
        // shell splits "LC_NUMERIC=C LANG=..." into separate assignments.
        const test_support::ProgramRun r = test_support::RunProgram(
            "env -u LC_ALL -u LC_NUMERIC -u LANG " + environment + " " + test_support::ShellQuote(render_runs::kRenderer) +
                " orbit euler_b --step " + step + " --point 0.5 0x1p-2",
            folder_);
        ASSERT_EQ(r.status, 0) << environment << ": " << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u) << environment;
        EXPECT_EQ(lines[1], "step 0x1.999999999999ap-5  " + step) << environment;
    }
}

TEST_F(OrbitCommand, OutcomesInWords)
{
    struct Case {
        const char* args;
        const char* outcome;
    };
    // The explorer's count is one less than the first iterate whose modulus reaches 4. For the
    // Mandelbrot point 2 + 2i, iterate 1 is the point itself with modulus about 2.8, and iterate 2
    // is 2 + 10i, so the count is 1. For the Julia point 3 with parameter 0, iterate 1 is already
    // 9 and the count is 0.
    const Case cases[] = {
        {"orbit explorer --mandel-point 0 0", "outcome: count 255: stays (iterates 1 to 255 below modulus 4; iterate "
                                              "256 is not tested)"},
        {"orbit explorer --mandel-point 2 2", "outcome: count 1: escapes (iterate 2 is the first whose modulus reaches 4)"},
        {"orbit explorer --julia-point 3 0", "outcome: count 0: escapes (iterate 1 is the first whose modulus reaches 4)"},
        {"orbit euler_a --point 0 0", "outcome: 1 step, stopped by modulus <= 10^-6; last modulus 0x0p+0 (0) < 1: "
                                      "inside, the palette colour"},
        {"orbit newton_a --point 0.3 0.7", "outcome: 12 steps, settled (the last step moved it no more than 1e-5); at "
                                           "root 1 (1 0): its colour"},
        {"orbit newton_a --point 0 0", "outcome: 0 steps, reached the origin: black"},
        {"orbit newton_b --point 0.3 0.7", "outcome: 6 steps, settled (the last step moved it no more than 1e-5): the "
                                           "colour of 6 steps"},
    };
    for (const Case& c : cases) {
        const test_support::ProgramRun r = Run(c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(Lines(r.out).back(), c.outcome) << c.args;
    }
    // The explorer's lines: the picture, the inputs, the iterates from z0.
    const std::vector<std::string> julia = Lines(Run("orbit explorer --julia-point 0.5 0 --parameter -1 0x0p0").out);
    ASSERT_GE(julia.size(), 5u);
    EXPECT_EQ(julia[0], "julia");
    // The explorer's exact numbers start with a hexadecimal digit from 8 to f, unlike those of
    // euler_b: 0.5 is 0x8p-4 here and 0x1p-1 there. Expected texts cannot be carried over from one
    // to the other.
    EXPECT_EQ(julia[1], "point 0x8p-4 0x0p+0  0.5 0");
    EXPECT_EQ(julia[2], "parameter -0x8p-3 0x0p+0  -1 0");
    EXPECT_EQ(julia[3], "  0  0x8p-4 0x0p+0  0.5 0");
    // The square of 0.5 plus the parameter -1 is -0.75, that is -12/16 or -0xcp-4.
    EXPECT_EQ(julia[4], "  1  -0xcp-4 0x0p+0  -0.75 0");
    // Without --parameter: the explorer's start parameter, 0.
    EXPECT_EQ(Lines(Run("orbit explorer --julia-point 0.5 0").out)[2], "parameter 0x0p+0 0x0p+0  0 0");
}

// A fault: the iterates formed before it, an outcome line, the message on
// stderr as every failure prints it, exit status 1.
TEST_F(OrbitCommand, FaultEndsTheLinesWithTheMessage)
{
    // 1e2000 is far beyond the range of a double, yet the explorer takes it as a start and fails
    // only later in the orbit.
    const test_support::ProgramRun r = Run("orbit explorer --mandel-point 1e2000 0", kComma);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gleitkommaüberlauf.\n");
    const std::vector<std::string> lines = Lines(r.out);
    // The picture's name, the point, iterates 0 and 1, and the outcome. A Mandelbrot orbit has no
    // parameter line, so its iterates start at index 2, where a Julia orbit's start at index 3.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "mandelbrot");
    EXPECT_EQ(lines[2].substr(0, 5), "  0  ");
    EXPECT_EQ(lines[3].substr(0, 5), "  1  ");
    EXPECT_EQ(lines[4], "outcome: error after iterate 1: Gleitkommaüberlauf.");

    // Here the first step already overflows, so the outcome names iterate 0, the start itself.
    const test_support::ProgramRun step = Run("orbit euler_b --step 1e308 --point -2 2");
    EXPECT_EQ(step.status, 1);
    EXPECT_EQ(step.err, "Gleitkommaüberlauf.\n");
    EXPECT_EQ(Lines(step.out).back(), "outcome: error after iterate 0: Gleitkommaüberlauf.");

    // A step text that is no number fails as it does in the window.
    const test_support::ProgramRun text = Run("orbit euler_a --step 0.33 --point 0 0", kComma);
    // Status 1 and not the 2 of a usage error: the option is allowed, but its text is no number
    // where the separator is a comma. It fails before any line is printed.
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("0.33"), std::string::npos) << text.err;
    EXPECT_EQ(text.out, "");
}

TEST_F(OrbitCommand, UsageErrorsExitWithTwo)
{
    // Among these are options that do not belong to the program named, two starts at once, a
    // parameter for a Mandelbrot point and a pixel without a picture. An unreadable step alone
    // would give status 1, so the 2 for newton_a shows that it takes no --step at all.
    const char* const cases[] = {
        "orbit",
        "orbit mandel --point 0 0",
        "orbit explorer",
        "orbit euler_a",
        "orbit euler_a --mandel-point 0 0",
        "orbit explorer --point 0 0",
        "orbit newton_a --point 0 0 --step 0,5",
        "orbit euler_a --point 0,5 0",
        "orbit euler_a --point 0",
        "orbit explorer --mandel-point 0 0 --julia-point 0 0",
        "orbit explorer --mandel-point 0 0 --parameter 1 1",
        "orbit euler_a --pixel 1 1",
        "orbit euler_a --point 0 0 --size 3",
    };
    for (const char* args : cases) {
        const test_support::ProgramRun r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage: plane_render orbit"), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
    // Help that was asked for is no error: the same usage text goes to stdout with status 0.
    const test_support::ProgramRun help = Run("orbit euler_b --help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the very start, so this checks that the output
    // begins with the usage text.
    EXPECT_EQ(help.out.rfind("usage: plane_render orbit", 0), 0u);
}

// A start with a number too few says which number is missing, not that the
// last one given needs a value.
TEST_F(OrbitCommand, AMissingNumberIsNamed)
{
    // The next option does not count as the missing number, as "--point 1 --step 0,5" shows, but a
    // leading minus does not make an option: -0.75 is taken as the first number. No test here
    // writes a.png, and the complaint is still about --pixel.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"orbit euler_a --point 1", "--point needs two numbers, the second is missing"},
        {"orbit euler_a --point", "--point needs two numbers, the first is missing"},
        {"orbit euler_a --point 1 --step 0,5", "--point needs two numbers, the second is missing"},
        {"orbit explorer --mandel-point -0.75", "--mandel-point needs two numbers, the second is missing"},
        {"orbit explorer --julia-point 0 0 --parameter 1", "--parameter needs two numbers, the second is missing"},
        {"orbit euler_a --pixel 3 --from a.png", "--pixel needs two numbers, the second is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const test_support::ProgramRun r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        // Only the first line of stderr is compared, so whatever follows the message is left open.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("plane_render: ") + c.message);
        EXPECT_EQ(r.out, "");
    }
}

// --pixel takes the point of the record's picture that its render takes:
// the outcome is the colour the picture shows there.
TEST_F(OrbitCommand, PixelOfARecordIsThePicturesPoint)
{
    // The same picture twice: orbit reads the record from the PNG, while the BMP gives this test
    // the pixels to compare with.
    ASSERT_EQ(Run("euler_b --step 0,75 -o b.png", kComma).status, 0);
    ASSERT_EQ(Run("euler_b --step 0,75 -o b.bmp", kComma).status, 0);
    // Pixels are looked up as y * 480 + x, row by row from the top; (356, 78) is element 37796.
    const Picture picture = LoadBmpFile((folder_ / "b.bmp").string());
    const TColor palette = PaintedColour(StripLookup(BuiltinStrip(), 2, 1));
    // (356, 78): the modulus ends 2^-52 below 1, inside; (240, 241) is the
    // origin, inside after one step; (240, 240) ends at modulus 1 exactly,
    // black.
    struct Case {
        int x, y;
        bool inside;
    };
    // The orbit runs name neither the program nor the step; both come from the record in b.png.
    for (const Case c : {Case{356, 78, true}, Case{240, 241, true}, Case{240, 240, false}, Case{0, 0, false}}) {
        const test_support::ProgramRun r =
            Run("orbit --from b.png --pixel " + std::to_string(c.x) + " " + std::to_string(c.y), kComma);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string outcome = Lines(r.out).back();
        EXPECT_EQ(outcome.find("inside") != std::string::npos, c.inside) << outcome;
        EXPECT_EQ(picture.pixels[static_cast<std::size_t>(c.y * 480 + c.x)], c.inside ? palette : PaintedColour(clBlack))
            << c.x << ", " << c.y;
    }
    // Naming the program beside --from is allowed when it is the record's own; newton_a below is
    // refused with status 2.
    const test_support::ProgramRun exact = Run("orbit euler_b --from b.png --pixel 356 78", kComma);
    EXPECT_NE(exact.out.find("point 0x1.eeeeeeeeeeeefp-1 0x1.5bbbbbbbbbbbcp+0"), std::string::npos) << exact.out;
    // This is 1 - 2^-52, two doubles below 1. Rounding anywhere on the way from pixel to point
    // could move it across the limit and change the colour.
    EXPECT_NE(exact.out.find("last modulus 0x1.ffffffffffffep-1"), std::string::npos) << exact.out;
    // Outside the picture; a record of another program.
    EXPECT_EQ(Run("orbit --from b.png --pixel 480 0").status, 2);
    // The pixel lies inside the picture, so the usage error comes from the program's name alone.
    EXPECT_EQ(Run("orbit newton_a --from b.png --pixel 1 1").status, 2);
}

// The Julia pane shows its parameter limited to -5..5, the XXL picture as
// stored: a pixel's orbit takes the one its picture took.
TEST_F(OrbitCommand, JuliaPixelTakesItsPicturesParameter)
{
    // Quoted because the source path may contain blanks, which the shell would split.
    const std::string palettes = test_support::ShellQuote(std::string(PLANEPLOT_SOURCE_DIR) + "/palettes");
    // The parameter 7 lies outside -5..5 on purpose: with a value inside the limits, both pictures
    // would give the same line.
    ASSERT_EQ(Run("explorer --palettes " + palettes + " --go 7 0 --picture julia --size 20 -o j.png").status, 0);
    ASSERT_EQ(Run("explorer --palettes " + palettes + " --go 7 0 --picture julia-xxl --size 20 -o x.png").status, 0);
    // Pixel (10, 10) of a picture of size 20 is its middle, the point 0, so the parameter is what
    // tells the two orbits apart.
    const std::vector<std::string> pane = Lines(Run("orbit --from j.png --pixel 10 10").out);
    const std::vector<std::string> xxl = Lines(Run("orbit explorer --from x.png --pixel 10 10").out);
    ASSERT_GE(pane.size(), 3u);
    ASSERT_GE(xxl.size(), 3u);
    EXPECT_EQ(pane[0], "julia");
    EXPECT_EQ(pane[1], "point 0x0p+0 0x0p+0  0 0");
    // 0xap-1 is 10/2, the limit 5; 0xep-1 is 14/2, the 7 that was set.
    EXPECT_EQ(pane[2], "parameter 0xap-1 0x0p+0  5 0");
    EXPECT_EQ(xxl[2], "parameter 0xep-1 0x0p+0  7 0");
}
