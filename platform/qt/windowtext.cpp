/*
 * Rewrites design numbers with the locale's separator and maps Qt's three main mouse buttons; a
 * side button gives no value, so callers check before dereferencing.
 */
#include "platform/qt/windowtext.h"

#include "platform/numtext.h"

QString DesignedNumberText(const char* commaText)
{
    return QString::fromStdString(WithDecimalSeparator(commaText, DecimalSeparator()));
}

std::optional<TMouseButton> ToMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}
