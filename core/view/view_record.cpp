/*
 * Turns a view record into its text, reads such a text back and compares two records bit by bit.
 * One table, kKeys, drives both directions: the writer walks its rows in order, and the reader
 * looks up the row for each line. Reading collects the values in Fields and the line numbers in
 * KeyLines, and compares them with the program only after the last line, since a key may stand
 * before the program line. Writing first checks that the record could be read back.
 */
#include "core/view/view_record.h"

#include <array>
#include <stdexcept>
#include <type_traits>

#include "core/numbers/exact_numbers.h"
#include "core/view/same_bits.h"
#include "platform/text.h"

namespace {

// The space at the end belongs to the header, so what follows it is the bare version number.
constexpr std::string_view kHeader = "planeplot-view ";

// ---- messages ----

[[noreturn]] void Refuse(const std::string& message)
{
    // The error box ends a message with a full stop only after a letter or
    // digit; a message that ends with a quoted name gets its own, as every
    // other message shows one.
    const bool boxAddsStop = ErrorBoxText(message) != message;
    throw EViewRecordError(boxAddsStop ? message : message + ".");
}

[[noreturn]] void RefuseLine(int line, const std::string& message)
{
    Refuse("Zeile " + std::to_string(line) + " der Ansicht: " + message);
}

// ---- writing ----

// Numbers as the record writes them: each exact, then " #" and each in
// decimal for people.
template <class T, std::size_t N>
std::string NumbersValue(const std::array<T, N>& values)
{
    // Both strings gain a space before each number. The array must hold at least one value,
    // because substr(1) of an empty string throws.
    std::string exact;
    std::string decimal;
    for (const T value : values) {
        if constexpr (std::is_same_v<T, double>)
            exact += ' ' + HexDouble(value);
        else
            exact += ' ' + HexExtended(value);
        decimal += ' ' + ShortDecimal(value);
    }
    // Drops the leading space of the exact part and keeps that of the decimal part. For 1.8 the
    // parts " 0x1.ccccccccccccdp+0" and " 1.8" become "0x1.ccccccccccccdp+0 # 1.8".
    return exact.substr(1) + " #" + decimal;
}

// The step list's text in double quotes. Besides the quote, the backslash and
// the control bytes, bytes that are no UTF-8 are escaped as well, so that the
// record stays a UTF-8 text whatever was typed.
std::string QuotedStepText(std::string_view text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // 0 where no valid UTF-8 sequence starts at this byte.
        const std::size_t length = Utf8Length(text, at);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += text[at++];
        } else if (length == 0 || IsControlByte(byte)) {
            // Only this one byte is escaped. The next round tries again at the byte after it, so a
            // good character behind a stray byte is still copied as it is.
            quoted += HexByteEscape(byte);
            ++at;
        } else {
            // A character of several bytes is copied whole; its later bytes would count as invalid
            // if the loop stopped at one of them.
            quoted.append(text.substr(at, length));
            at += length;
        }
    }
    return quoted + '"';
}

void CheckWritableHalfWidth(long double halfWidth)
{
    if (!IsShowableHalfWidth(halfWidth))
        throw std::invalid_argument("WriteViewRecord: negative half-width");
}

void CheckWritableSize(int size)
{
    if (size < 1 || size > kMaxRecordedPictureSize)
        throw std::invalid_argument("WriteViewRecord: picture size out of range");
}

bool IsEuler(ViewProgram program)
{
    return program == ViewProgram::EulerPlotA || program == ViewProgram::EulerPlotB;
}

// Throws std::invalid_argument for a record that no reader would take back.
void CheckWritable(const ViewRecord& record)
{
    if (const auto* plotter = std::get_if<PlotterRecord>(&record)) {
        // The name has to lead back to a program, because the reader will look it up in the same
        // way.
        if (!ViewProgramByName(ViewProgramName(plotter->program)) || plotter->program == ViewProgram::EscapeExplorer)
            throw std::invalid_argument("WriteViewRecord: a plotter record needs a plotter program");
        // The step rows of kKeys do not cover the Newton programs, so the writer would drop these
        // values silently and the text would read back as a different record.
        if (!IsEuler(plotter->program) && (plotter->step || !plotter->stepText.empty()))
            throw std::invalid_argument("WriteViewRecord: a Newton plotter has no step");
        CheckWritableSize(plotter->size);
        CheckWritableHalfWidth(plotter->view.HalfWidth);
        return;
    }
    const auto& explorer = std::get<ExplorerRecord>(record);
    // A value outside the enumeration gets the name "?", which ByName does not find.
    if (!ExplorerPictureByName(ExplorerPictureName(explorer.picture)))
        throw std::invalid_argument("WriteViewRecord: unknown explorer picture");
    CheckWritableSize(explorer.size);
    CheckWritableHalfWidth(explorer.mandelView.HalfWidth);
    CheckWritableHalfWidth(explorer.juliaView.HalfWidth);
}

// ---- reading ----

// The first line, "planeplot-view N", with a version this build reads.
// Returns where the next line starts.
std::size_t ReadHeader(std::string_view text)
{
    // Runs before CheckCharacters, so the text may still hold any bytes. The messages here quote
    // nothing but digits.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A "\r" is dropped only in front of a "\n"; at the very end of the text it stays part of the
    // line.
    if (end != std::string_view::npos && line.ends_with('\r'))
        line.remove_suffix(1);
    if (!line.starts_with(kHeader) || !AllDecimalDigits(line.substr(kHeader.size())))
        Refuse("Der Text ist keine planeplot-Ansicht");
    // Leading zeros go first, so that the length test below measures the number and not its
    // padding: "0001" is version 1.
    const std::string_view digits = WithoutLeadingZeros(line.substr(kHeader.size()));
    if (digits == "0")
        Refuse("Die planeplot-Ansicht hat die ungültige Version 0");
    // Nine digits are at most 999999999, which fits an int. The length is tested first because
    // std::stoi throws when the number does not fit.
    if (digits.size() > 9 || std::stoi(std::string(digits)) > kViewRecordVersion) {
        // A very long version is cut for the message. The text is all digits here, so the cut
        // cannot split a character.
        const std::string version = digits.size() > kQuotedCharacters
                                        ? std::string(digits.substr(0, kQuotedCharacters)) + "…"
                                        : std::string(digits);
        Refuse("Die planeplot-Ansicht hat die Version " + version + "; dieses Programm liest bis Version "
               + std::to_string(kViewRecordVersion));
    }
    // For a text that is only a header this is text.size(): the loop in ReadViewRecord then runs
    // no round, and CheckKeys reports the missing program.
    return end == std::string_view::npos ? text.size() : end + 1;
}

void CheckCharacters(std::string_view text)
{
    // The size is tested first, which bounds the two scans that follow.
    if (text.size() > kMaxViewRecordSize)
        Refuse("Die Ansicht ist länger als " + std::to_string(kMaxViewRecordSize) + " Bytes");
    // NUL is a valid UTF-8 character, so it needs a test of its own.
    if (text.find('\0') != std::string_view::npos)
        Refuse("Die Ansicht enthält ein Nullzeichen");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0)
            Refuse("Die Ansicht ist kein gültiger UTF-8-Text");
        at += length;
    }
}

template <class T>
std::optional<T> ParseNumber(std::string_view text)
{
    if constexpr (std::is_same_v<T, double>)
        return ParseExactDouble(text);
    else
        return ParseExactExtended(text);
}

// "a b c" or "a b c # for people": N numbers, one space between tokens.
template <class T, std::size_t N>
std::array<T, N> ReadNumbers(std::string_view value, std::string_view key, int line)
{
    // Only the first " #" is looked at, and it starts the part for people only at the end of the
    // value or before a space. In "1.8 #x" nothing is cut, "#x" counts as a second number and the
    // step line is refused.
    const std::size_t comment = value.find(" #");
    if (comment != std::string_view::npos && (comment + 2 == value.size() || value[comment + 2] == ' '))
        value = value.substr(0, comment);
    const std::string countMessage =
        "der Eintrag " + Quoted(key) + " braucht genau " + std::to_string(N) + (N == 1 ? " Zahl" : " Zahlen");
    std::array<std::string_view, N> tokens;
    std::size_t count = 0;
    // Splits at single spaces. Two in a row, or one at the end, give an empty token. "1.8  # 1.8"
    // with two spaces before the "#" is cut to "1.8 " and refused for the space that remains.
    for (std::size_t start = 0;;) {
        const std::size_t space = value.find(' ', start);
        const std::size_t length = space == std::string_view::npos ? std::string_view::npos : space - start;
        const std::string_view token = value.substr(start, length);
        if (token.empty())
            RefuseLine(line, "überzähliges Leerzeichen");
        // Tested before the token is stored, so that count never runs past the N places of the
        // array.
        if (count == N)
            RefuseLine(line, countMessage);
        tokens[count++] = token;
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    // Too many tokens were refused inside the loop; this catches too few.
    if (count != N)
        RefuseLine(line, countMessage);
    std::array<T, N> numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<T> number = ParseNumber<T>(tokens[i]);
        if (!number)
            RefuseLine(line, Quoted(tokens[i]) + " ist keine gültige Zahl");
        numbers[i] = *number;
    }
    return numbers;
}

// The step list's text between double quotes, its escapes undone.
std::string ReadQuotedText(std::string_view value, int line)
{
    if (value.empty() || value.front() != '"')
        RefuseLine(line, "der Text von 'step-text' steht nicht in Anführungszeichen");
    std::string text;
    std::size_t at = 1;
    // Each branch leaves `at` on the last byte it used, and the loop's own ++at steps past it.
    for (;; ++at) {
        if (at == value.size())
            RefuseLine(line, "das schließende Anführungszeichen fehlt");
        const char c = value[at];
        if (c == '"')
            break;
        // The writer escapes control bytes, so a raw one is refused. Bytes of longer characters go
        // through one at a time; CheckCharacters has already checked them as UTF-8.
        if (IsControlByte(static_cast<unsigned char>(c)))
            RefuseLine(line, "Steuerzeichen " + Quoted(value.substr(at, 1)) + " im Text von 'step-text'");
        if (c != '\\') {
            text += c;
            continue;
        }
        // Near the end of the line substr returns fewer than four bytes, hence the size tests
        // before each access.
        const std::string_view escape = value.substr(at, 4);
        if (escape.size() >= 2 && (escape[1] == '"' || escape[1] == '\\')) {
            text += escape[1];
            ++at;
        } else if (escape.size() == 4 && escape[1] == 'x' && IsHexDigit(escape[2]) && IsHexDigit(escape[3])) {
            // "\x1f" gives 1 * 16 + 15 = 31. The result may be any byte, so the text read can hold
            // bytes that are no UTF-8, just as the typed one could.
            text += static_cast<char>(HexDigitValue(escape[2]) * 16 + HexDigitValue(escape[3]));
            at += 3;
        } else {
            // The backslash and the character after it; for "x" the four bytes.
            const std::size_t length =
                escape.size() >= 2 && escape[1] == 'x' ? 4 : at + 1 < value.size() ? 1 + Utf8Length(value, at + 1) : 1;
            RefuseLine(line, "ungültige Escape-Folge " + Quoted(value.substr(at, length)));
        }
    }
    // The closing quote must end the line: a decimal part after " #", as number lines have, is not
    // taken here.
    if (at + 1 != value.size())
        RefuseLine(line, "nach dem schließenden Anführungszeichen steht noch " + Quoted(value.substr(at + 1)));
    return text;
}

int ReadSize(std::string_view value, int line)
{
    // std::stoi alone would also take "+5" or "5x".
    if (!AllDecimalDigits(value))
        RefuseLine(line, Quoted(value) + " ist keine gültige Größe");
    const std::string_view digits = WithoutLeadingZeros(value);
    // More than five digits are beyond the limit in any case, so they become 20001 without a
    // conversion that could overflow, and the range test refuses them. "000480" has three digits
    // left and gives 480.
    const int size = digits.size() > 5 ? kMaxRecordedPictureSize + 1 : std::stoi(std::string(digits));
    if (size < 1 || size > kMaxRecordedPictureSize)
        RefuseLine(line, "die Größe " + Quoted(value) + " liegt nicht zwischen 1 und "
                             + std::to_string(kMaxRecordedPictureSize));
    return size;
}

// Calls Refuse and not RefuseLine, because the message already names the line.
void RequireShowable(long double halfWidth, int line)
{
    if (!IsShowableHalfWidth(halfWidth))
        Refuse(NegativeHalfWidthMessage("in Zeile " + std::to_string(line) + " der Ansicht"));
}

// ---- the keys ----

// What the lines gave, before they are checked against the program.
struct Fields {
    // This default is also the explorer, so it cannot show whether a program line was there;
    // CheckKeys asks KeyLines for that.
    ViewProgram program = ViewProgram::EscapeExplorer;
    std::array<double, 3> view{};
    // Stays empty when there is no step line, which is allowed even for the Euler programs.
    std::optional<double> step;
    std::string stepText;
    std::array<long double, 3> mandelView{};
    std::array<long double, 3> juliaView{};
    std::array<long double, 2> parameter{};
    ExplorerPicture picture = ExplorerPicture::Mandel;
    int size = 0;
};

// The kinds of program a key belongs to.
using ProgramKinds = unsigned;
// One bit for each kind, so that a row can name several and a single & tests membership: kPlotters
// is 6, kEvery is 7.
constexpr ProgramKinds kExplorer = 1;
constexpr ProgramKinds kEuler = 2;
constexpr ProgramKinds kNewton = 4;
constexpr ProgramKinds kPlotters = kEuler | kNewton;
constexpr ProgramKinds kEvery = kExplorer | kPlotters;

// Whatever is neither the explorer nor Euler counts as Newton. Both callers pass a program that
// was looked up by name or has passed CheckWritable.
ProgramKinds KindOf(ViewProgram program)
{
    if (program == ViewProgram::EscapeExplorer)
        return kExplorer;
    return IsEuler(program) ? kEuler : kNewton;
}

// std::get throws std::bad_variant_access for the other kind of record. The writer calls a row
// only when its programs match, and CheckWritable has refused a plotter record that names the
// explorer, so the kind fits.
const PlotterRecord& Plotter(const ViewRecord& record)
{
    return std::get<PlotterRecord>(record);
}

const ExplorerRecord& Explorer(const ViewRecord& record)
{
    return std::get<ExplorerRecord>(record);
}

// The order is centre real part, centre imaginary part, half-width. ViewOf takes the same order,
// and the readers check index 2 as the half-width.
std::array<long double, 3> Values(const TPaneView& view)
{
    return {view.CenterRe, view.CenterIm, view.HalfWidth};
}

TPaneView ViewOf(const std::array<long double, 3>& values)
{
    return {values[0], values[1], values[2]};
}

// One key of the record: its name, the programs whose records hold it and
// those that must, how a line's value is read into the fields, and the value
// the writer writes (none where the record leaves the key out).
struct KeyRow {
    std::string_view name;
    ProgramKinds programs;
    // A subset of `programs`. The two differ only for "step", which may be left out.
    ProgramKinds requiredIn;
    // Called with a value that is not empty. It throws for a bad one and otherwise sets the row's
    // own field.
    void (*read)(std::string_view value, std::string_view key, int line, Fields& fields);
    std::optional<std::string> (*write)(const ViewRecord& record);
};

// In the order the writer writes them.
const std::array<KeyRow, 9> kKeys{{
    {"program", kEvery, kEvery,
     [](std::string_view value, std::string_view, int line, Fields& fields) {
         // Other keys may have been read already, so this row cannot test whether they suit the
         // program.
         const std::optional<ViewProgram> program = ViewProgramByName(value);
         if (!program)
             RefuseLine(line, "unbekanntes Programm " + Quoted(value));
         fields.program = *program;
     },
     [](const ViewRecord& record) -> std::optional<std::string> { return ViewProgramName(ProgramOf(record)); }},
    {"view", kPlotters, kPlotters,
     [](std::string_view value, std::string_view key, int line, Fields& fields) {
         fields.view = ReadNumbers<double, 3>(value, key, line);
         RequireShowable(fields.view[2], line);
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         const TPlotView& view = Plotter(record).view;
         return NumbersValue(std::array{view.CenterRe, view.CenterIm, view.HalfWidth});
     }},
    {"step", kEuler, 0,
     [](std::string_view value, std::string_view key, int line, Fields& fields) {
         fields.step = ReadNumbers<double, 1>(value, key, line)[0];
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         const std::optional<double> step = Plotter(record).step;
         // Tests whether there is a step, not its value: a step of 0 is written too.
         return step ? std::optional(NumbersValue(std::array{*step})) : std::nullopt;
     }},
    {"step-text", kEuler, kEuler,
     [](std::string_view value, std::string_view, int line, Fields& fields) {
         fields.stepText = ReadQuotedText(value, line);
     },
     [](const ViewRecord& record) -> std::optional<std::string> { return QuotedStepText(Plotter(record).stepText); }},
    {"mandel-view", kExplorer, kExplorer,
     [](std::string_view value, std::string_view key, int line, Fields& fields) {
         fields.mandelView = ReadNumbers<long double, 3>(value, key, line);
         RequireShowable(fields.mandelView[2], line);
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         return NumbersValue(Values(Explorer(record).mandelView));
     }},
    {"julia-view", kExplorer, kExplorer,
     [](std::string_view value, std::string_view key, int line, Fields& fields) {
         fields.juliaView = ReadNumbers<long double, 3>(value, key, line);
         RequireShowable(fields.juliaView[2], line);
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         return NumbersValue(Values(Explorer(record).juliaView));
     }},
    {"parameter", kExplorer, kExplorer,
     [](std::string_view value, std::string_view key, int line, Fields& fields) {
         fields.parameter = ReadNumbers<long double, 2>(value, key, line);
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         return NumbersValue(std::array{Explorer(record).parameterRe, Explorer(record).parameterIm});
     }},
    {"picture", kExplorer, kExplorer,
     [](std::string_view value, std::string_view, int line, Fields& fields) {
         const std::optional<ExplorerPicture> picture = ExplorerPictureByName(value);
         if (!picture)
             RefuseLine(line, "unbekanntes Bild " + Quoted(value));
         fields.picture = *picture;
     },
     [](const ViewRecord& record) -> std::optional<std::string> {
         return ExplorerPictureName(Explorer(record).picture);
     }},
    {"size", kEvery, kEvery,
     [](std::string_view value, std::string_view, int line, Fields& fields) { fields.size = ReadSize(value, line); },
     [](const ViewRecord& record) -> std::optional<std::string> {
         // Both kinds of record have a size, so one generic visitor serves them.
         return std::to_string(std::visit([](const auto& r) { return r.size; }, record));
     }},
}};

// The lines the keys stood on, in the order of kKeys; 0: not there.
using KeyLines = std::array<int, kKeys.size()>;

// The index found is valid for kKeys and for KeyLines alike, as both have the same length and
// order.
std::optional<std::size_t> KeyIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i].name == name)
            return i;
    return std::nullopt;
}

void ReadLine(std::string_view text, int line, Fields& fields, KeyLines& lines)
{
    // Only the first space separates name and value, so a quoted step text may hold spaces.
    // Without a space the whole line is the name.
    const std::size_t space = text.find(' ');
    const std::string_view name = text.substr(0, space);
    const std::optional<std::size_t> key = KeyIndex(name);
    if (!key)
        RefuseLine(line, "unbekannter Eintrag " + Quoted(name));
    int& lineOfKey = lines[*key];
    if (lineOfKey != 0)
        Refuse("Der Eintrag " + Quoted(name) + " steht zweimal in der Ansicht");
    lineOfKey = line;
    // Without a space, space + 1 would wrap round to 0 and pass the whole line off as the value.
    const std::string_view value = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (value.empty())
        RefuseLine(line, "der Eintrag " + Quoted(name) + " hat keinen Wert");
    kKeys[*key].read(value, kKeys[*key].name, line, fields);
}

// Every key belongs to the program, and none it needs is missing.
void CheckKeys(const Fields& fields, const KeyLines& lines)
{
    // Has to come before KindOf, as Fields would otherwise supply its default program. The name is
    // in kKeys, so the index is there to dereference.
    if (lines[*KeyIndex("program")] == 0)
        Refuse("In der Ansicht fehlt der Eintrag 'program'");
    const ProgramKinds kind = KindOf(fields.program);
    int foreignLine = 0;
    std::size_t foreign = 0;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const int line = lines[i];
        if (line != 0 && (kKeys[i].programs & kind) == 0 && (foreignLine == 0 || line < foreignLine)) {
            foreignLine = line;
            foreign = i;
        }
    }
    if (foreignLine != 0)
        RefuseLine(foreignLine, Quoted(kKeys[foreign].name) + " gehört nicht zu " + ViewProgramName(fields.program));
    // Missing keys are reported one at a time, in the order of the table.
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if ((kKeys[i].requiredIn & kind) != 0 && lines[i] == 0)
            Refuse("In der Ansicht fehlt der Eintrag " + Quoted(kKeys[i].name));
}

// Relies on CheckKeys having passed: every field the program needs was then set by a line, and a
// Newton record keeps an empty step text and no step.
ViewRecord RecordOf(const Fields& fields)
{
    if (fields.program == ViewProgram::EscapeExplorer) {
        ExplorerRecord record;
        record.mandelView = ViewOf(fields.mandelView);
        record.juliaView = ViewOf(fields.juliaView);
        record.parameterRe = fields.parameter[0];
        record.parameterIm = fields.parameter[1];
        record.picture = fields.picture;
        record.size = fields.size;
        return record;
    }
    PlotterRecord record;
    record.program = fields.program;
    record.view = {fields.view[0], fields.view[1], fields.view[2]};
    record.stepText = fields.stepText;
    record.step = fields.step;
    record.size = fields.size;
    return record;
}

// ---- comparing ----

bool SamePlotter(const PlotterRecord& a, const PlotterRecord& b)
{
    // Both must have a step or both lack one before the values are compared, so neither optional
    // is dereferenced while empty.
    return a.program == b.program && SameBits(a.view, b.view) && a.stepText == b.stepText
           && a.step.has_value() == b.step.has_value() && (!a.step || SameBits(*a.step, *b.step)) && a.size == b.size;
}

bool SameExplorer(const ExplorerRecord& a, const ExplorerRecord& b)
{
    return SameBits(a.mandelView, b.mandelView) && SameBits(a.juliaView, b.juliaView)
           && SameBits(a.parameterRe, b.parameterRe) && SameBits(a.parameterIm, b.parameterIm)
           && a.picture == b.picture && a.size == b.size;
}

// Used for both directions. A picture without a row here would get the name "?", and CheckWritable
// would refuse its record.
constexpr std::array<std::pair<ExplorerPicture, const char*>, 4> kPictureNames = {{
    {ExplorerPicture::Mandel, "mandel"},
    {ExplorerPicture::Julia, "julia"},
    {ExplorerPicture::MandelXXL, "mandel-xxl"},
    {ExplorerPicture::JuliaXXL, "julia-xxl"},
}};

template <class Enum, std::size_t N>
const char* NameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    for (const auto& [entry, name] : names)
        if (entry == value)
            return name;
    return "?"; // a value outside the enumeration, which no name reads back as
}

template <class Enum, std::size_t N>
std::optional<Enum> ByName(const std::array<std::pair<Enum, const char*>, N>& names, std::string_view wanted)
{
    // Compares the characters, not the pointers, and upper and lower case differ: "Mandel" is not
    // found.
    for (const auto& [entry, name] : names)
        if (wanted == name)
            return entry;
    return std::nullopt;
}

} // namespace

// The pointer leads to a string literal, so it stays valid as long as the program runs.
const char* ExplorerPictureName(ExplorerPicture picture)
{
    return NameOf(kPictureNames, picture);
}

std::optional<ExplorerPicture> ExplorerPictureByName(std::string_view name)
{
    return ByName(kPictureNames, name);
}

bool IsShowableHalfWidth(long double halfWidth)
{
    // -0 is accepted, since -0 < 0 is false. A NaN also gives true, because comparisons with it
    // are false; the name promises no more than "not negative".
    return !(halfWidth < 0);
}

std::string NegativeHalfWidthMessage(const std::string& where)
{
    return "Die halbe Breite " + where + " ist negativ: so eine Ansicht zeigt kein Programm";
}

void RequireProgram(const ViewRecord& record, ViewProgram program, ProgramNaming naming)
{
    // A plotter record naming the explorer is never read or written; it is
    // refused like any other record of the wrong kind.
    const bool explorerRecord = std::holds_alternative<ExplorerRecord>(record);
    // The second test matters for a plotter record that names the explorer when the explorer is
    // asked for: the programs are equal, but the kind of record is not.
    if (ProgramOf(record) != program || explorerRecord != (program == ViewProgram::EscapeExplorer))
        throw EViewRecordError(std::string("Die Ansicht gehört zum Programm ") + ProgramName(ProgramOf(record), naming)
                               + ", nicht zu " + ProgramName(program, naming));
}

ViewProgram ProgramOf(const ViewRecord& record)
{
    if (const auto* plotter = std::get_if<PlotterRecord>(&record))
        return plotter->program;
    return ViewProgram::EscapeExplorer;
}

bool SameRecord(const ViewRecord& a, const ViewRecord& b)
{
    // With equal indices the std::get calls on b below cannot throw.
    if (a.index() != b.index())
        return false;
    if (const auto* plotter = std::get_if<PlotterRecord>(&a))
        return SamePlotter(*plotter, std::get<PlotterRecord>(b));
    return SameExplorer(std::get<ExplorerRecord>(a), std::get<ExplorerRecord>(b));
}

std::string WriteViewRecord(const ViewRecord& record)
{
    // Must come first: the rows' write functions count on a record whose kind and program agree.
    CheckWritable(record);
    std::string text = std::string(kHeader) + std::to_string(kViewRecordVersion) + '\n';
    const ProgramKinds kind = KindOf(ProgramOf(record));
    // A row is passed over when it belongs to other programs or returns no value, which happens
    // for a step that is not set.
    for (const KeyRow& key : kKeys)
        if ((key.programs & kind) != 0)
            if (const std::optional<std::string> value = key.write(record))
                text += std::string(key.name) + ' ' + *value + '\n';
    // What is written must read back: a text beyond the reader's limit (a
    // step text of some 64 KiB, or one read near the limit, to which the
    // exact numbers add a few bytes) is refused here rather than there.
    if (text.size() > kMaxViewRecordSize)
        throw EViewRecordError("Die Ansicht wäre länger als " + std::to_string(kMaxViewRecordSize) + " Bytes");
    return text;
}

ViewRecord ReadViewRecord(std::string_view text)
{
    // The header is read before the characters are checked, so a text of quite another kind is
    // reported as no view rather than as bad UTF-8.
    std::size_t at = ReadHeader(text);
    CheckCharacters(text);
    Fields fields;
    // The braces set every entry to 0, which ReadLine and CheckKeys read as "not there".
    KeyLines lines{};
    for (int line = 2; at < text.size(); ++line) {
        const std::size_t end = text.find('\n', at);
        std::string_view content = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end != std::string_view::npos && content.ends_with('\r'))
            content.remove_suffix(1);
        // A "\n" that ends the last key line leaves `at` at text.size() and starts no further
        // line; a second one does, and is refused here.
        if (content.empty())
            Refuse("Zeile " + std::to_string(line) + " der Ansicht ist leer");
        ReadLine(content, line, fields, lines);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    // Only now is the program known for certain, wherever its line stood.
    CheckKeys(fields, lines);
    return RecordOf(fields);
}
