/*
 * Saves a picture as a PNG file that carries its view record, and takes the record back out by
 * reading a bounded start of the file; RefuseFile turns what the PNG reader found into the
 * message.
 */
#include "core/view/view_record_files.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "core/image/png_codec.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

[[noreturn]] void RefuseFile(const std::string& fileName, PngHead head, bool whole)
{
    if (head == PngHead::NotPng)
        throw EViewRecordError("Die Datei '" + fileName + "' ist keine PNG-Datei");
    // Cut short by the read limit, not by the file: no view in the part read.
    if (head == PngHead::Broken || (head == PngHead::CutShort && whole))
        throw EViewRecordError("Die PNG-Datei '" + fileName + "' ist beschädigt");
    throw EViewRecordError("Die Datei '" + fileName + "' enthält keine planeplot-Ansicht");
}

} // namespace

bool NamesPngFile(const std::string& fileName)
{
    const std::string suffix = ".png";
    if (fileName.size() < suffix.size())
        return false;
    const std::string tail = fileName.substr(fileName.size() - suffix.size());
    // The suffix is lower case already, so only the name's end is converted. std::tolower is
    // undefined for negative values, hence the cast.
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i])
            return false;
    return true;
}

void SavePngWithRecord(const Picture& picture, const ViewRecord& record, const std::string& fileName)
{
    // The record and the PNG are made before the file is touched, so a refused record leaves an
    // earlier file as it was.
    WriteFileReplacing(EncodePng(picture, WriteViewRecord(record)), fileName);
}

ViewRecord LoadViewRecordFromPng(const std::string& fileName)
{
    const FileStart start = ReadFileStart(fileName, kMaxPngViewRead);
    const PngViewText found = ReadPngViewText(start.bytes, kMaxViewRecordSize);
    // A PNG may be read without fault and still hold no view text.
    if (found.head != PngHead::Read || !found.text)
        RefuseFile(fileName, found.head, start.whole);
    return ReadViewRecord(*found.text);
}
