/*
 * Narrows the system locale's decimal point to one ASCII char; U+066B, for example, gives '.'.
 */
#include "platform/qt/locale_separator.h"

#include <QLocale>

char SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}
