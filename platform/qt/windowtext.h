// Small pieces the windows share: texts, mouse buttons, showing a picture.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "core/mouse_button.h"

class ImageControl;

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

// Shows an image control's picture when a render ends, also when it ends
// with an error: the pixels set before the error are part of the picture.
class ShowPictureWhenDone {
public:
    explicit ShowPictureWhenDone(ImageControl* image) : image_(image) {}
    ~ShowPictureWhenDone();
    ShowPictureWhenDone(const ShowPictureWhenDone&) = delete;
    ShowPictureWhenDone& operator=(const ShowPictureWhenDone&) = delete;

private:
    ImageControl* image_;
};
