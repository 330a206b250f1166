// libFuzzer target for the view record reader. A text may be read or refused
// with EViewRecordError; anything else is a finding: another exception, a
// crash, a sanitizer report, or a record that does not survive writing, i.e.
// whose text does not read back to the same bits or does not come out again
// byte for byte. The writer may refuse a record read from a text near the
// record limit, whose exact numbers make it longer than the limit; a refusal
// of any other record is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/view/view_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ViewRecord record;
    try {
        record = ReadViewRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EViewRecordError&) {
        return 0;
    }
    std::string text;
    try {
        text = WriteViewRecord(record);
    } catch (const EViewRecordError&) {
        // The numbers and lines the writer writes exactly add less than this
        // to the text they were read from.
        constexpr std::size_t kMostGrowth = 1024;
        if (size + kMostGrowth <= kMaxViewRecordSize)
            std::abort();
        return 0;
    }
    const ViewRecord back = ReadViewRecord(text);
    if (!SameRecord(back, record) || ProgramOf(back) != ProgramOf(record))
        std::abort();
    if (WriteViewRecord(back) != text)
        std::abort();
    return 0;
}
