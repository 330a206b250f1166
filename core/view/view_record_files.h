// PNG files that carry a view: a picture saved together with the view record
// of what it shows (core/view/view_record.h), and the record taken back out of
// such a file, for plane_render and the windows alike.
#pragma once

#include <cstddef>
#include <string>

#include "core/view/view_record.h"
#include "platform/picture.h"

// True when a file name ends in ".png", in any case: a save under such a
// name writes a PNG file, under any other name a BMP file.
bool NamesPngFile(const std::string& fileName);

// Saves the picture as a PNG file whose view chunk (core/image/png_codec.h) holds
// WriteViewRecord(record), replacing a file of that name only once the new
// one is completely written, as every save does (WriteFileReplacing in
// platform/files.h): EFCreateError, EWriteError; an earlier file survives
// them unchanged.
void SavePngWithRecord(const Picture& picture, const ViewRecord& record, const std::string& fileName);

// How much of a file LoadViewRecordFromPng reads at most: planeplot writes
// the record right after the header, and a file of any size must not be read
// whole for it.
inline constexpr std::size_t kMaxPngViewRead = 8 * 1024 * 1024;

// The view record in a PNG file's view chunk. Reads only the file's first
// kMaxPngViewRead bytes and decodes no pixel. Errors:
//  * EFOpenError when the file cannot be opened (missing, a folder, not
//    readable, not a regular file), EReadError when reading fails;
//  * EViewRecordError "Die Datei 'NAME' ist keine PNG-Datei" for any other
//    file, also an empty one;
//  * EViewRecordError "Die PNG-Datei 'NAME' ist beschädigt" when the chunks
//    before the image data are damaged, cut short or beyond the reader's
//    limits (ReadPngViewText in core/image/png_codec.h);
//  * EViewRecordError "Die Datei 'NAME' enthält keine planeplot-Ansicht" for
//    a PNG file without a view chunk before its image data (also when its
//    first kMaxPngViewRead bytes end before the image data);
//  * the errors of ReadViewRecord for the chunk's text (one that is longer
//    than kMaxViewRecordSize among them).
// NAME is the file name as given.
ViewRecord LoadViewRecordFromPng(const std::string& fileName);
