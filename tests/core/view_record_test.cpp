/*
 * Checks the text form of view records: what the writer produces, what the reader accepts or
 * refuses, and that the two agree. Small helpers build records and texts, and the tests pass them
 * through WriteViewRecord and ReadViewRecord, comparing records with SameRecord and refusals by
 * their exact German message. The tables cover number extremes, escaped step texts, hand-typed
 * variants and the size limit, which reader and writer must apply to the same byte. The last tests
 * pin the name lookups, the bitwise comparison and the seed files on disk, which are found through
 * PLANEPLOT_SOURCE_DIR.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>

#include "core/view/view_record.h"

namespace {

using DoubleLimits = std::numeric_limits<double>;
using ExtendedLimits = std::numeric_limits<long double>;

std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines)
        text.append(line).append("\n");
    return text;
}

// Fills the fields without checking them, so tests can also build records the writer must refuse.
// The typed step text and its value are separate arguments because a record may hold either
// without the other.
PlotterRecord Plotter(ViewProgram program, TPlotView view, std::string stepText, std::optional<double> step, int size)
{
    PlotterRecord record;
    record.program = program;
    record.view = view;
    record.stepText = std::move(stepText);
    record.step = step;
    record.size = size;
    return record;
}

// Like Plotter, takes values unchecked. The numbers stay long double all the way, since a detour
// through double would lose the low bits and the range that the round trip test depends on.
ExplorerRecord Explorer(TPaneView mandel, TPaneView julia, long double re, long double im,
                        ExplorerPicture picture, int size)
{
    ExplorerRecord record;
    record.mandelView = mandel;
    record.juliaView = julia;
    record.parameterRe = re;
    record.parameterIm = im;
    record.picture = picture;
    record.size = size;
    return record;
}

// Hexadecimal literals fix the bits: 0x1.2p-3 is 1.125 / 8 = 0.140625, and 0x1.ccccccccccccdp+0 is
// the double nearest to 1.8. The step text "1,80" keeps its comma and trailing zero, which the
// value alone could not give back.
const PlotterRecord kEulerExample =
    Plotter(ViewProgram::EulerPlotB, {0x1.2p-3, -0x1.8p-1, 0x1p-40}, "1,80", 0x1.ccccccccccccdp+0, 480);
// The hexadecimal numbers carry the value; what follows " # " is a decimal rendering for people
// that the reader skips. Key order and spacing matter here, because the writer's output is
// compared byte for byte.
const std::string kEulerExampleText = Lines({
    "planeplot-view 1",
    "program euler_plot_b",
    "view 0x1.2p-3 -0x1.8p-1 0x1p-40 # 0.140625 -0.75 9.094947017729282e-13",
    "step 0x1.ccccccccccccdp+0 # 1.8",
    "step-text \"1,80\"",
    "size 480",
});

// The parameter has 16 hexadecimal digits with the top bit of the first one set, which fills the
// 64-bit significand of an x87 extended value. A writer that went through double would drop digits
// and fail the comparison.
const ExplorerRecord kExplorerExample =
    Explorer({-0.5L, 0.0L, 2.0L}, {0.0L, 0.0L, 2.0L}, -0x9.e50d79435e50d79p-3L, 0.0L, ExplorerPicture::Mandel, 380);
// Extended numbers are written with a leading hexadecimal digit of 8 or more unless they are zero,
// unlike the leading 1 of the doubles above: 0.5 is 0x8p-4 (8 / 16) and 2 is 0x8p-2 (8 / 4).
const std::string kExplorerExampleText = Lines({
    "planeplot-view 1",
    "program escape_explorer",
    "mandel-view -0x8p-4 0x0p+0 0x8p-2 # -0.5 0 2",
    "julia-view 0x0p+0 0x0p+0 0x8p-2 # 0 0 2",
    "parameter -0x9.e50d79435e50d79p-3 0x0p+0 # -1.2368421052631578947 0",
    "picture mandel",
    "size 380",
});

// A step text with everything the writer must escape: quotes, backslashes,
// control bytes, and bytes that are no UTF-8 (a lone 0xff, a cut sequence, a
// surrogate), beside UTF-8 it keeps as it is.
const std::string kAwkwardStepText = "\"q\"\\ \x01\x1f\x7f\t\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e\xff\xc3(\xed\xa0\x80";
// Expected line for kAwkwardStepText. Valid UTF-8 stays raw, while each byte of a broken sequence
// is escaped on its own: after the cut \xc3 the "(" is kept as a plain character, and the
// surrogate becomes three escapes. The tab is written as \x09, not as \t.
const std::string kAwkwardStepLine =
    "step-text \"\\\"q\\\"\\\\ \\x01\\x1f\\x7f\\x09\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e\\xff\\xc3(\\xed\\xa0\\x80\"\n";

// Returns the reader's message, or "(read)" when the text is accepted, so accepted texts can stand
// in the same table as refused ones. An exception of another type passes through and fails the
// test.
std::string RefusalOf(std::string_view text)
{
    try {
        ReadViewRecord(text);
    } catch (const EViewRecordError& error) {
        return error.Message();
    }
    return "(read)";
}

// A Newton record's text with the lines given.
std::string Newton(std::initializer_list<std::string_view> lines)
{
    return Lines({"planeplot-view 1", "program newton_plot_a"}) + Lines(lines);
}

// The view line as the writer puts it for kStartView: centre 0, 0 and half-width 2. It is compared
// with written text, so it must follow the writer's format exactly.
const std::string kNewtonView = "view 0x0p+0 0x0p+0 0x1p+1 # 0 0 2";

} // namespace

TEST(ViewRecordTest, WritesTheDocumentedText)
{
    EXPECT_EQ(WriteViewRecord(kEulerExample), kEulerExampleText);
    EXPECT_EQ(WriteViewRecord(kExplorerExample), kExplorerExampleText);

    // A step text without a value is a legal Euler record: the text is still written, but the step
    // line is left out.
    const std::string text =
        WriteViewRecord(Plotter(ViewProgram::EulerPlotA, kStartView, kAwkwardStepText, std::nullopt, 480));
    EXPECT_NE(text.find("\nsize 480\n"), std::string::npos);
    // The blank after "step" keeps this search from matching the "step-text" line, which is
    // present.
    EXPECT_EQ(text.find("\nstep "), std::string::npos); // no value, no step line
    EXPECT_NE(text.find("\n" + kAwkwardStepLine), std::string::npos) << text;

    // For a Newton program neither step line is written, not even an empty step-text, because the
    // reader refuses both keys there.
    EXPECT_EQ(WriteViewRecord(Plotter(ViewProgram::NewtonPlotA, kStartView, "", std::nullopt, 480)),
              Newton({kNewtonView, "size 480"}));
}

TEST(ViewRecordTest, RoundTripsBitForBit)
{
    // One step below the smallest normal number lies the largest subnormal one, with all its
    // fraction bits set. The extended value below is built the same way; both catch a conversion
    // that mishandles the change of exponent format.
    const double largestSubnormal = std::nextafter(DoubleLimits::min(), 0.0);
    const long double largestDenormal = std::nextafter(ExtendedLimits::min(), 0.0L);
    // Signed zeros, subnormals and the largest finite values sit in different fields, and sizes
    // cover both ends, 1 and kMaxRecordedPictureSize. Negative extremes stay out of the
    // half-width, the third number of a view, since those are refused. Values such as -1e-4000L
    // exist only in the extended range and would become zero in a double.
    const ViewRecord records[] = {
        kEulerExample,
        kExplorerExample,
        Plotter(ViewProgram::EulerPlotA, {-0.0, DoubleLimits::denorm_min(), DoubleLimits::max()}, kAwkwardStepText,
                std::nullopt, 1),
        Plotter(ViewProgram::EulerPlotB, {0.0, -0.0, DoubleLimits::denorm_min()}, "", -0.0, kMaxRecordedPictureSize),
        Plotter(ViewProgram::NewtonPlotA, kStartView, "", std::nullopt, 480),
        Plotter(ViewProgram::NewtonPlotB, {DoubleLimits::max(), -DoubleLimits::min(), largestSubnormal}, "",
                std::nullopt, 2),
        Explorer({ExtendedLimits::denorm_min(), -0.0L, ExtendedLimits::max()},
                 {-ExtendedLimits::max(), ExtendedLimits::min(), largestDenormal}, -0x9.e50d79435e50d79p-3L,
                 -ExtendedLimits::denorm_min(), ExplorerPicture::JuliaXXL, 1),
        Explorer({0.1L, -1e-4000L, 0x1p-16000L}, {}, 5.0L, -5.0L, ExplorerPicture::MandelXXL,
                 kMaxRecordedPictureSize),
        Explorer({}, {}, 0.0L, 0.0L, ExplorerPicture::Julia, 380),
    };
    for (const ViewRecord& record : records) {
        const std::string text = WriteViewRecord(record);
        const ViewRecord back = ReadViewRecord(text);
        // SameRecord tells -0 from 0, which an ordinary comparison of the numbers would not.
        // Writing the read record again must also give the same text, so reading and saving a
        // written record changes nothing.
        EXPECT_TRUE(SameRecord(back, record)) << text;
        EXPECT_EQ(WriteViewRecord(back), text);
        EXPECT_EQ(ProgramOf(back), ProgramOf(record));
    }
}

TEST(ViewRecordTest, ReadsWhatPeopleMayTypeOrEditorsMayChange)
{
    // Several spellings below must all give this record: -0.75 and -.75, 1e-3 and 0.001, 2 and
    // 0x1p1. A decimal must therefore be rounded to the same double as the compiler's literal.
    const PlotterRecord newton = Plotter(ViewProgram::NewtonPlotA, {-0.75, 1e-3, 2.0}, "", std::nullopt, 480);
    // The step text is spelled with escapes in the input: \x41 is "A" and \x0A a line feed, which
    // shows that uppercase hexadecimal digits are read although the writer uses lowercase ones.
    const PlotterRecord euler = Plotter(ViewProgram::EulerPlotA, kStartView, "A\n\xc3\xa4", 1.8, 480);
    // 1e400 fits an extended value but no double, so the explorer's numbers must be parsed as long
    // double. The real parameter is typed as -1e-5000, which is too small even for that and is
    // read as -0 with its sign kept; too large a number is refused instead.
    const ExplorerRecord explorer = Explorer({-0.5L, 1e400L, 2.0L}, {0.0L, 0.0L, 2.0L}, -0.0L, 0.1L,
                                             ExplorerPicture::Julia, 380);
    const struct {
        std::string text;
        ViewRecord record;
    } cases[] = {
        // Decimal numbers, comments of any kind or none, leading zeros.
        {Newton({"view -0.75 1e-3 2 # a comment # of any kind", "size 0480"}), newton},
        {Newton({"view -.75 0.001 0x1p1 #", "size 480"}), newton},
        // Keys in any order, "\r\n" line ends, no end on the last line.
        {"planeplot-view 1\r\nsize 480\r\nview -0.75 1e-3 2\r\nprogram newton_plot_a", newton},
        {"planeplot-view 1\nprogram newton_plot_a\nview -0.75 1e-3 2\r\nsize 480\r\n", newton},
        {Lines({"planeplot-view 1", "step-text \"\\x41\\x0A\xc3\xa4\"", "program euler_plot_a",
                "view 0 0 2", "step 1.8", "size 480"}),
         euler},
        // Extended values beyond the double range; one that underflows to -0.
        {Lines({"planeplot-view 1", "program escape_explorer", "mandel-view -0.5 1e400 2", "julia-view 0 0 2",
                "parameter -1e-5000 0.1", "picture julia", "size 380"}),
         explorer},
    };
    // The catch turns a refusal into a failure that names the text and the message, and lets the
    // remaining cases run.
    for (const auto& c : cases) {
        try {
            EXPECT_TRUE(SameRecord(ReadViewRecord(c.text), c.record)) << c.text;
        } catch (const EViewRecordError& error) {
            ADD_FAILURE() << c.text << ": " << error.Message();
        }
    }
}

TEST(ViewRecordTest, RefusesWithAMessage)
{
    // This text is short and valid by itself. The table pads it with line feeds to
    // kMaxViewRecordSize + 1 bytes; the expected message shows that the length is checked before
    // the empty lines are noticed.
    const std::string tooLong = Newton({kNewtonView, "size 480"});
    // Messages quote at most 40 characters of foreign text and then "…", so 50 characters show the
    // cut. The long version number is cut in the same way, after its leading zeros are dropped.
    const std::string longKey(50, 'k');
    // Many rows are wrong in more than one way and so pin the order of the checks. The version
    // comes before the content: version 2 is reported, not the unknown euler_plot_z. A malformed
    // value comes before the question whether the key belongs to the program: an unquoted
    // step-text in a Newton record gets the message about quotes. Both come before missing
    // entries, which is why most value rows can omit the size line. Reordering the reader's checks
    // changes these messages.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        // Not a record, or one of another version.
        {"", "Der Text ist keine planeplot-Ansicht"},
        {"size 480\n", "Der Text ist keine planeplot-Ansicht"},
        {"planeplot-view\n", "Der Text ist keine planeplot-Ansicht"},
        {"planeplot-view 1 \n", "Der Text ist keine planeplot-Ansicht"},
        {"planeplot-view -1\n", "Der Text ist keine planeplot-Ansicht"},
        {"\xef\xbb\xbfplaneplot-view 1\n", "Der Text ist keine planeplot-Ansicht"},
        {"planeplot-view 2\nprogram euler_plot_z\n",
         "Die planeplot-Ansicht hat die Version 2; dieses Programm liest bis Version 1"},
        {"planeplot-view 0\n", "Die planeplot-Ansicht hat die ungültige Version 0"},
        {"planeplot-view 0001234567890123456789012345678901234567890123456789",
         "Die planeplot-Ansicht hat die Version 1234567890123456789012345678901234567890…; dieses Programm liest bis "
         "Version 1"},
        // The text as a whole.
        {tooLong + std::string(kMaxViewRecordSize + 1 - tooLong.size(), '\n'), "Die Ansicht ist länger als 65536 Bytes"},
        {Newton({"view 0 0 2 # \xc3\xa4\xc0\xaf", "size 480"}), "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({"view 0 0 2 # \xe0\x80\xaf", "size 480"}), "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({"view 0 0 2 # \xed\xa0\x80", "size 480"}), "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({"view 0 0 2 # \xf4\x90\x80\x80", "size 480"}), "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({"view 0 0 2 # \x80", "size 480"}), "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({kNewtonView, "size 480"}) + "\xe2\x82", "Die Ansicht ist kein gültiger UTF-8-Text"},
        {Newton({kNewtonView, "size 480"}) + std::string(1, '\0'), "Die Ansicht enthält ein Nullzeichen"},
        {Newton({kNewtonView, "", "size 480"}), "Zeile 4 der Ansicht ist leer"},
        {Newton({kNewtonView, "size 480"}) + "\n", "Zeile 5 der Ansicht ist leer"},
        {Newton({kNewtonView, "size 480"}) + "\r\n", "Zeile 5 der Ansicht ist leer"},
        // Keys.
        {Newton({"foo 1", kNewtonView, "size 480"}), "Zeile 3 der Ansicht: unbekannter Eintrag 'foo'."},
        {Newton({longKey + " 1"}), "Zeile 3 der Ansicht: unbekannter Eintrag '" + longKey.substr(0, 40) + "…'."},
        {Newton({"fo\x01o\x1b[31m\xc2\x85 1"}), "Zeile 3 der Ansicht: unbekannter Eintrag 'fo\\x01o\\x1b[31m\\u0085'."},
        {Newton({" view 0 0 2"}), "Zeile 3 der Ansicht: unbekannter Eintrag ''."},
        {Newton({kNewtonView, "size 480", "view 0 0 2"}), "Der Eintrag 'view' steht zweimal in der Ansicht"},
        {Newton({kNewtonView, "step 0x1p+0 # 1", "size 480"}),
         "Zeile 4 der Ansicht: 'step' gehört nicht zu newton_plot_a"},
        {Newton({kNewtonView, "size 480", "step-text \"\""}),
         "Zeile 5 der Ansicht: 'step-text' gehört nicht zu newton_plot_a"},
        {Newton({"picture julia", kNewtonView, "size 480"}),
         "Zeile 3 der Ansicht: 'picture' gehört nicht zu newton_plot_a"},
        {Lines({"planeplot-view 1", "program escape_explorer", "view 0 0 2"}),
         "Zeile 3 der Ansicht: 'view' gehört nicht zu escape_explorer"},
        {Lines({"planeplot-view 1", "program euler_plot_b", "view 0 0 2", "mandel-view 0 0 2"}),
         "Zeile 4 der Ansicht: 'mandel-view' gehört nicht zu euler_plot_b"},
        {Newton({kNewtonView}), "In der Ansicht fehlt der Eintrag 'size'."},
        {Lines({"planeplot-view 1", "view 0 0 2", "size 480"}), "In der Ansicht fehlt der Eintrag 'program'."},
        {Lines({"planeplot-view 1", "program euler_plot_a", "view 0 0 2", "step 1", "size 480"}),
         "In der Ansicht fehlt der Eintrag 'step-text'."},
        {Lines({"planeplot-view 1", "program escape_explorer", "mandel-view 0 0 2", "julia-view 0 0 2",
                "picture julia", "size 380"}),
         "In der Ansicht fehlt der Eintrag 'parameter'."},
        // Values.
        {Lines({"planeplot-view 1", "program plane_render"}), "Zeile 2 der Ansicht: unbekanntes Programm 'plane_render'."},
        {Newton({"picture"}), "Zeile 3 der Ansicht: der Eintrag 'picture' hat keinen Wert"},
        {Newton({"size "}), "Zeile 3 der Ansicht: der Eintrag 'size' hat keinen Wert"},
        {Newton({"view abc 0 2"}), "Zeile 3 der Ansicht: 'abc' ist keine gültige Zahl"},
        {Newton({"view 0,5 0 2"}), "Zeile 3 der Ansicht: '0,5' ist keine gültige Zahl"},
        {Newton({"view 0 0 inf"}), "Zeile 3 der Ansicht: 'inf' ist keine gültige Zahl"},
        {Newton({"view 1e400 0 2"}), "Zeile 3 der Ansicht: '1e400' ist keine gültige Zahl"},
        {Newton({"view 0 0"}), "Zeile 3 der Ansicht: der Eintrag 'view' braucht genau 3 Zahlen"},
        {Newton({"view 0 0 2 2"}), "Zeile 3 der Ansicht: der Eintrag 'view' braucht genau 3 Zahlen"},
        {Newton({"view 0 0 2 #comment"}), "Zeile 3 der Ansicht: der Eintrag 'view' braucht genau 3 Zahlen"},
        {Newton({"view 0  0 2"}), "Zeile 3 der Ansicht: überzähliges Leerzeichen"},
        {Newton({"view 0 0 2 "}), "Zeile 3 der Ansicht: überzähliges Leerzeichen"},
        {Newton({"size 0"}), "Zeile 3 der Ansicht: die Größe '0' liegt nicht zwischen 1 und 20000"},
        {Newton({"size 20001"}), "Zeile 3 der Ansicht: die Größe '20001' liegt nicht zwischen 1 und 20000"},
        {Newton({"size 99999999999999999999"}),
         "Zeile 3 der Ansicht: die Größe '99999999999999999999' liegt nicht zwischen 1 und 20000"},
        {Newton({"size -1"}), "Zeile 3 der Ansicht: '-1' ist keine gültige Größe"},
        {Newton({"size 48\r0"}), "Zeile 3 der Ansicht: '48\\x0d0' ist keine gültige Größe"},
        {Newton({kNewtonView}) + "size 480\r", "Zeile 4 der Ansicht: '480\\x0d' ist keine gültige Größe"},
        {Lines({"planeplot-view 1", "program escape_explorer", "parameter 1e5000 0"}),
         "Zeile 3 der Ansicht: '1e5000' ist keine gültige Zahl"},
        {Lines({"planeplot-view 1", "program escape_explorer", "picture mandelbrot"}),
         "Zeile 3 der Ansicht: unbekanntes Bild 'mandelbrot'."},
        {Newton({"step-text 1,80"}), "Zeile 3 der Ansicht: der Text von 'step-text' steht nicht in Anführungszeichen"},
        {Newton({"step-text \"1,80"}), "Zeile 3 der Ansicht: das schließende Anführungszeichen fehlt"},
        {Newton({"step-text \"1,80\\\""}), "Zeile 3 der Ansicht: das schließende Anführungszeichen fehlt"},
        {Newton({"step-text \"1\t80\""}), "Zeile 3 der Ansicht: Steuerzeichen '\\x09' im Text von 'step-text'."},
        {Newton({"step-text \"\\q\""}), "Zeile 3 der Ansicht: ungültige Escape-Folge '\\q'."},
        {Newton({"step-text \"\\\xc3\xa4\""}), "Zeile 3 der Ansicht: ungültige Escape-Folge '\\\xc3\xa4'."},
        {Newton({"step-text \"\\x4\""}), "Zeile 3 der Ansicht: ungültige Escape-Folge '\\x4\"'."},
        // A negative half-width is no view of any program; zero is (the
        // designed error follows when it is shown).
        {Newton({"view 0 0 -2", "size 480"}),
         "Die halbe Breite in Zeile 3 der Ansicht ist negativ: so eine Ansicht zeigt kein Programm"},
        {Newton({"view 0 0 -0x1p-1074", "size 480"}),
         "Die halbe Breite in Zeile 3 der Ansicht ist negativ: so eine Ansicht zeigt kein Programm"},
        {Lines({"planeplot-view 1", "program escape_explorer", "mandel-view 0 0 2", "julia-view 0 0 -1e-4000"}),
         "Die halbe Breite in Zeile 4 der Ansicht ist negativ: so eine Ansicht zeigt kein Programm"},
        {Newton({"view 0 0 0", "size 480"}), "(read)"},
        {Newton({"view 0 0 -0", "size 480"}), "(read)"},
        {Newton({"step-text \"1,80\" # 1.8"}),
         "Zeile 3 der Ansicht: nach dem schließenden Anführungszeichen steht noch ' # 1.8'."},
    };
    // The whole message is compared, so a changed word, line number or quoted character shows up
    // here. Rows that expect "(read)" pass when the text is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(RefusalOf(c.text), c.message) << c.text;

    // The largest record read is kMaxViewRecordSize bytes long.
    const std::string shortest = Newton({"view 0 0 2 # ", "size 480"});
    // Filling the comment changes the length but not the record. The unpadded text has
    // shortest.size() bytes, so adding kMaxViewRecordSize - shortest.size() letters lands exactly
    // on the limit.
    const std::string padded =
        Newton({"view 0 0 2 # " + std::string(kMaxViewRecordSize - shortest.size(), 'x'), "size 480"});
    ASSERT_EQ(padded.size(), kMaxViewRecordSize);
    // The limit is inclusive: this length is read, and one byte more is refused in the table
    // above.
    EXPECT_EQ(RefusalOf(padded), "(read)");
}

TEST(ViewRecordTest, WriterRefusesWhatTheReaderWouldRefuse)
{
    // Each record breaks one rule: a program that is no plotter or has no name, a step text or
    // step value on a Newton program, a size outside the range, an infinity or NaN, an unknown
    // picture, or a negative half-width. The last is tried in each of the three view fields, as a
    // check on one would not cover the others.
    const ViewRecord cases[] = {
        Plotter(ViewProgram::EscapeExplorer, kStartView, "", std::nullopt, 480),
        Plotter(static_cast<ViewProgram>(9), kStartView, "", std::nullopt, 480),
        Plotter(ViewProgram::NewtonPlotB, kStartView, "0,5", std::nullopt, 480),
        Plotter(ViewProgram::NewtonPlotA, kStartView, "", 0.5, 480),
        Plotter(ViewProgram::EulerPlotA, kStartView, "", std::nullopt, 0),
        Plotter(ViewProgram::EulerPlotA, {0.0, DoubleLimits::infinity(), 2.0}, "", std::nullopt, 480),
        Plotter(ViewProgram::EulerPlotA, kStartView, "", DoubleLimits::quiet_NaN(), 480),
        Explorer({}, {}, 0.0L, 0.0L, ExplorerPicture::Mandel, kMaxRecordedPictureSize + 1),
        Explorer({}, {}, ExtendedLimits::quiet_NaN(), 0.0L, ExplorerPicture::Mandel, 380),
        Explorer({}, {}, 0.0L, 0.0L, static_cast<ExplorerPicture>(4), 380),
        Plotter(ViewProgram::NewtonPlotA, {0.0, 0.0, -2.0}, "", std::nullopt, 480),
        Explorer({0.0L, 0.0L, -1.0L}, {}, 0.0L, 0.0L, ExplorerPicture::Mandel, 380),
        Explorer({}, {0.0L, 0.0L, -1.0L}, 0.0L, 0.0L, ExplorerPicture::Mandel, 380),
    };
    // Such records are reported as std::invalid_argument, whereas a text that grows too long is
    // reported as EViewRecordError in the next test. Callers can tell the two apart by type.
    for (const ViewRecord& record : cases)
        EXPECT_THROW(WriteViewRecord(record), std::invalid_argument);
}

// What the writer writes, the reader reads: a text that would pass the
// reader's limit is refused when written, whether its step text is that
// long or it was read near the limit and its exact numbers made it longer.
TEST(ViewRecordTest, WriterRefusesATextBeyondTheReadersLimit)
{
    // The writer's counterpart to RefusalOf. Only EViewRecordError is turned into a message;
    // std::invalid_argument would escape and fail the test, so the cases here must be valid apart
    // from their length.
    const auto refusal = [](const ViewRecord& record) -> std::string {
        try {
            WriteViewRecord(record);
        } catch (const EViewRecordError& error) {
            return error.Message();
        }
        return "(written)";
    };
    const std::string tooLong = "Die Ansicht wäre länger als 65536 Bytes";
    // Length of the same record with an empty step text. An "x" is written unescaped as one byte,
    // so a step text of kMaxViewRecordSize - base letters fills the limit exactly, and one more
    // letter passes it.
    const std::size_t base = WriteViewRecord(Plotter(ViewProgram::EulerPlotA, kStartView, "", std::nullopt, 480)).size();
    const ViewRecord atLimit =
        Plotter(ViewProgram::EulerPlotA, kStartView, std::string(kMaxViewRecordSize - base, 'x'), std::nullopt, 480);
    const std::string written = WriteViewRecord(atLimit);
    EXPECT_EQ(written.size(), kMaxViewRecordSize);
    // A text of exactly the greatest length must also be readable, which ties the writer's limit
    // to the reader's.
    EXPECT_TRUE(SameRecord(ReadViewRecord(written), atLimit));
    EXPECT_EQ(refusal(Plotter(ViewProgram::EulerPlotA, kStartView, std::string(kMaxViewRecordSize - base + 1, 'x'),
                              std::nullopt, 480)),
              tooLong);
    // The step text alone is 70004 bytes long, so the record cannot fit however short its other
    // lines are.
    EXPECT_EQ(refusal(Plotter(ViewProgram::EulerPlotB, kStartView, "0,33" + std::string(70000, '0'), 0.33, 480)),
              tooLong);
    // A control byte is written as four: the text as typed may be far shorter.
    EXPECT_EQ(refusal(Plotter(ViewProgram::EulerPlotA, kStartView, std::string(17000, '\x1b'), std::nullopt, 480)),
              tooLong);

    // 65530 bytes that read; their numbers, written exactly, pass the limit.
    std::ifstream seed(std::filesystem::path(PLANEPLOT_SOURCE_DIR) / "fuzz" / "view_record_corpus" /
                           "typed-euler-b-near-limit",
                       std::ios::binary);
    // Braces keep this from being parsed as a function declaration. If the seed cannot be opened
    // the string is empty, and the size check below stops the test.
    const std::string nearLimit{std::istreambuf_iterator<char>(seed), std::istreambuf_iterator<char>()};
    // Guards the premise: an edited seed or converted line ends would move the text away from the
    // limit, and the next check would no longer show what it is meant to.
    ASSERT_EQ(nearLimit.size(), 65530u);
    // The read happens before the lambda is entered, outside its try block. A refusal by the
    // reader thus fails the test and cannot pass for one by the writer.
    EXPECT_EQ(refusal(ReadViewRecord(nearLimit)), tooLong);
}

TEST(ViewRecordTest, NamesAndComparison)
{
    // One row ties together the name used in records, the command word and the plot variant of a
    // program. The explorer has no variant. A new program needs a row here, as the loop checks
    // just what is listed.
    const struct {
        ViewProgram program;
        std::string_view name;
        std::string_view command;
        std::optional<PlotVariant> variant;
    } programs[] = {
        {ViewProgram::EscapeExplorer, "escape_explorer", "explorer", std::nullopt},
        {ViewProgram::EulerPlotA, "euler_plot_a", "euler_a", PlotVariant::EulerA},
        {ViewProgram::EulerPlotB, "euler_plot_b", "euler_b", PlotVariant::EulerB},
        {ViewProgram::NewtonPlotA, "newton_plot_a", "newton_a", PlotVariant::NewtonA},
        {ViewProgram::NewtonPlotB, "newton_plot_b", "newton_b", PlotVariant::NewtonB},
    };
    for (const auto& p : programs) {
        EXPECT_EQ(ViewProgramName(p.program), p.name);
        EXPECT_EQ(ViewProgramByName(p.name), p.program);
        EXPECT_EQ(ProgramName(p.program, ProgramNaming::Command), p.command);
        EXPECT_EQ(ProgramByCommand(p.command), p.program);
        // A file name is no command word and a command word no record's name.
        EXPECT_FALSE(ProgramByCommand(p.name));
        EXPECT_FALSE(ViewProgramByName(p.command));
        EXPECT_EQ(PlotterVariant(p.program), p.variant);
        // The way back from variant to program exists for plotters only, so the explorer's row
        // skips it.
        if (p.variant) {
            EXPECT_EQ(ProgramOfVariant(*p.variant), p.program);
        }
    }
    const std::pair<ExplorerPicture, std::string_view> pictures[] = {
        {ExplorerPicture::Mandel, "mandel"},
        {ExplorerPicture::Julia, "julia"},
        {ExplorerPicture::MandelXXL, "mandel-xxl"},
        {ExplorerPicture::JuliaXXL, "julia-xxl"},
    };
    for (const auto& [picture, name] : pictures) {
        EXPECT_EQ(ExplorerPictureName(picture), name);
        EXPECT_EQ(ExplorerPictureByName(name), picture);
    }
    // Lookups are exact: neither a difference in case nor a trailing blank is forgiven, and a
    // failed lookup gives an empty result.
    EXPECT_FALSE(ViewProgramByName("Escape_Explorer"));
    EXPECT_FALSE(ExplorerPictureByName("mandel "));

    // -0 is not 0, no step is not a step of 0, and the six padding bytes
    // behind an extended value do not count.
    PlotterRecord plotter = kEulerExample;
    // The record compared against differs in the sign of this zero alone, so a comparison with ==
    // on the numbers would wrongly call the two equal.
    plotter.view.CenterRe = -0.0;
    EXPECT_FALSE(SameRecord(plotter, Plotter(ViewProgram::EulerPlotB, {0.0, -0x1.8p-1, 0x1p-40}, "1,80",
                                             0x1.ccccccccccccdp+0, 480)));
    PlotterRecord withoutStep = kEulerExample;
    withoutStep.step.reset();
    PlotterRecord zeroStep = kEulerExample;
    zeroStep.step = 0.0;
    EXPECT_FALSE(SameRecord(withoutStep, zeroStep));
    EXPECT_FALSE(SameRecord(kEulerExample, kExplorerExample));

    ExplorerRecord a = kExplorerExample;
    ExplorerRecord b = kExplorerExample;
    const long double quarter = 0.25L;
    unsigned char bytes[sizeof quarter];
    for (const unsigned char padding : {0x00, 0xFF}) {
        std::memset(bytes, padding, sizeof bytes);
        // An x87 extended value occupies the first 10 bytes; the rest keep the filler set just
        // before. This holds for platforms whose long double has that format.
        std::memcpy(bytes, &quarter, 10);
        // Copies the whole object as bytes, since a plain assignment need not carry the padding
        // along. Record a gets the zero filler and b the 0xFF one, so the two hold the same number
        // in different memory.
        std::memcpy(padding == 0 ? &a.parameterRe : &b.parameterRe, bytes, sizeof bytes);
    }
    EXPECT_TRUE(SameRecord(a, b));
    // With the padding shown not to matter, a sign bit in the other parameter must still make the
    // records differ.
    b.parameterIm = -0.0L;
    EXPECT_FALSE(SameRecord(a, b));
}

// The fuzz target's seeds: "valid-" ones read and write back unchanged,
// "typed-" ones (decimals, other line ends, any key order) read, and the near
// misses ("bad-") are refused. Keeps the seeds from going stale.
TEST(ViewRecordTest, FuzzSeedsReadAsNamed)
{
    const std::filesystem::path folder = std::filesystem::path(PLANEPLOT_SOURCE_DIR) / "fuzz" / "view_record_corpus";
    std::map<std::string, int> seen;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps "\r\n" as it is in the seeds; a translated line end would alter what
        // the reader sees and break the byte comparison below.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::string name = entry.path().filename().string();
        // The kind is the part before the first "-". A name without one is taken whole and then
        // fails as an unknown kind, unless its text is refused first, which fails as well.
        const std::string kind = name.substr(0, name.find('-'));
        ++seen[kind];
        if (kind == "bad") {
            EXPECT_THROW(ReadViewRecord(text), EViewRecordError) << name;
            continue;
        }
        try {
            const ViewRecord record = ReadViewRecord(text);
            // Only "valid" seeds must come back byte for byte; the other readable ones merely have
            // to be named "typed", as rewriting them may change their spelling.
            if (kind == "valid")
                EXPECT_EQ(WriteViewRecord(record), text) << name;
            else
                EXPECT_EQ(kind, "typed") << name;
        } catch (const EViewRecordError& error) {
            ADD_FAILURE() << name << ": " << error.Message();
        }
    }
    // All three kinds must occur, so an empty folder or a kind whose seeds have gone cannot pass
    // unnoticed.
    EXPECT_EQ(seen.size(), 3u);
}
