// libFuzzer target for the view record reader. A text may be read or refused
// with EViewRecordError; anything else is a finding: another exception, a
// crash, a sanitizer report, or a record that does not survive writing, i.e.
// whose text does not read back to the same bits or does not come out again
// byte for byte.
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
    const std::string text = WriteViewRecord(record);
    const ViewRecord back = ReadViewRecord(text);
    if (!SameRecord(back, record) || ProgramOf(back) != ProgramOf(record))
        std::abort();
    if (WriteViewRecord(back) != text)
        std::abort();
    return 0;
}
