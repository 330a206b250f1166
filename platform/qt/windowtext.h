// Small pieces the windows share: texts and mouse buttons.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "platform/mouse_button.h"

// A number text built into a window's design, written there with a decimal
// comma: shown with the locale's separator, so that it stays a number that
// the locale's conversion reads back.
QString DesignedNumberText(const char* commaText);

inline QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The platform's three mouse buttons; other buttons raise no event.
std::optional<TMouseButton> ToMouseButton(Qt::MouseButton button);
