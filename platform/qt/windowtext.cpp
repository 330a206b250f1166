#include "platform/qt/windowtext.h"

#include "platform/numtext.h"

QString DesignedNumberText(const char* commaText)
{
    QString text = QString::fromUtf8(commaText);
    text.replace(QLatin1Char(','), QLatin1Char(DecimalSeparator()));
    return text;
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
