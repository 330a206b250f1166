// What the explorer window tests share: a working directory with palette
// files whose every column has its own colour, the error box and the save
// dialog replaced by recorders, and a few picture helpers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "core/image/picture_files.h"
#include "escape/count_colour.h"
#include "explorer/explorer_core.h"
#include "explorer/qt/maskedit.h"
#include "platform/picture.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/errorbox.h"
#include "platform/qt/savedialog.h"

// A strip whose columns all differ, so a picture shows every count it used.
inline Picture CountStrip(int width, TColor (*colourOf)(int column))
{
    Picture strip = MakeWhitePicture(width, 2);
    for (int x = 0; x < width; ++x)
        SetPixel(strip, x, 0, colourOf(x));
    return strip;
}
inline TColor MandelColour(int column)
{
    return static_cast<TColor>((255 - column) << 16 | 0x40 << 8 | column);
}
inline TColor JuliaColour(int column)
{
    return static_cast<TColor>(column << 16 | (255 - column) << 8 | 0x80);
}
inline Picture MandelTestStrip() { return CountStrip(256, MandelColour); }
inline Picture JuliaTestStrip() { return CountStrip(256, JuliaColour); }

struct ErrorBoxCall {
    QString title;
    QString text;
};

// The working directory of the window under test, and the recorders that
// stand in for the error box and the save dialog.
class ExplorerFixture {
public:
    // Writes the palette files ("00.bmp", "01.bmp") unless told to leave one
    // out, and makes the folder the working directory.
    explicit ExplorerFixture(bool withMandelStrip = true, bool withJuliaStrip = true)
    {
        QVERIFY(dir_.isValid());
        if (withMandelStrip)
            SaveBmpFile(MandelTestStrip(), Path("00.bmp"));
        if (withJuliaStrip)
            SaveBmpFile(JuliaTestStrip(), Path("01.bmp"));
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        SetErrorBoxFunction([this](const QString& title, const QString& text) { errors.push_back({title, text}); });
        SetSaveDialogFunction([this](QWidget*, const QString& startName) {
            dialogStarts.push_back(startName);
            if (dialogAnswers.empty())
                return std::optional<QString>();
            const std::optional<QString> answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            return answer;
        });
    }
    ~ExplorerFixture()
    {
        SetErrorBoxFunction({});
        SetSaveDialogFunction({});
        QDir::setCurrent(previous_);
    }
    ExplorerFixture(const ExplorerFixture&) = delete;
    ExplorerFixture& operator=(const ExplorerFixture&) = delete;

    std::string Path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)).toStdString(); }
    QString QPath(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)); }

    std::vector<ErrorBoxCall> errors;
    std::vector<QString> dialogStarts;          // the name each dialog opened with
    std::deque<std::optional<QString>> dialogAnswers; // no value: the user cancels

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The user's hand: a click or a pointer move on a picture at a point of its
// own, typing into a masked field over what it holds.
inline void ClickAt(QWidget* image, Qt::MouseButton button, QPoint at)
{
    QWidget* window = image->window();
    QTest::mouseClick(window->windowHandle(), button, {}, image->mapTo(window, at));
}
inline void MoveTo(QWidget* image, QPoint at)
{
    QWidget* window = image->window();
    QTest::mouseMove(window->windowHandle(), image->mapTo(window, at));
}
inline void TypeInto(MaskEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}
// The picture an image control shows.
inline const Picture& ShownPicture(ImageControl* image)
{
    return image->Raster().Current();
}

inline bool SamePixels(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The pane picture the core renders for a view.
inline Picture ExpectedMandel(const TPaneView& view, int size = kPaneSize)
{
    Picture picture = MakeWhitePicture(size, size);
    RenderMandelView(view, MandelTestStrip(), picture);
    return picture;
}
inline Picture ExpectedJulia(TExtComplex c, const TPaneView& view, int size = kPaneSize)
{
    Picture picture = MakeWhitePicture(size, size);
    RenderJuliaView(c, view, JuliaTestStrip(), picture);
    return picture;
}

// For the 1600 x 1600 pictures: a grid of pixels (every 7th of every 7th row,
// and the last row and column) against the core's colour for that pixel.
template <class ColourOf>
bool GridMatches(const Picture& picture, int size, ColourOf colourOf)
{
    if (picture.width != size || picture.height != size)
        return false;
    const auto sampled = [size](int v) { return v % 7 == 0 || v == size - 1; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; sampled(y) && x < size; ++x)
            if (sampled(x) && picture.At(x, y) != colourOf(x, y))
                return false;
    return true;
}
inline bool MandelGridMatches(const Picture& picture, const TPaneView& view, int size = kXXLSize)
{
    const Picture strip = MandelTestStrip();
    return GridMatches(picture, size, [&](int x, int y) {
        return CountColour(strip, MandelCount(PixelToPoint(view, x, y, size, size)));
    });
}
inline bool JuliaGridMatches(const Picture& picture, TExtComplex c, const TPaneView& view, int size = kXXLSize)
{
    const Picture strip = JuliaTestStrip();
    return GridMatches(picture, size, [&](int x, int y) {
        return CountColour(strip, JuliaCount(c, PixelToPoint(view, x, y, size, size)));
    });
}

inline Picture ReadBmp(const std::string& path)
{
    return LoadBmpFile(path);
}

inline bool StartsWithBM(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "BM";
}
