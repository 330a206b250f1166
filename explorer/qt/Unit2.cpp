#include "explorer/qt/Unit2.h"

#include <cmath>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/view/view_record.h"
#include "explorer/explorer_orbit.h"
#include "explorer/explorer_views.h"
#include "explorer/qt/Unit1.h"
#include "platform/qt/application.h"
#include "platform/qt/help_window.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/point_probe.h"
#include "platform/qt/savedialog.h"
#include "core/view/qt/view_record_actions.h"
#include "platform/qt/windowtext.h"

TForm2* Form2 = nullptr;

namespace {

constexpr int kWindowSize = 800;
// Where the picture is scrolled to when the window is shown the first time.
constexpr int kFirstScrollX = 417;
constexpr int kFirstScrollY = 428;

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent)
{
    Form2 = this;
    setWindowTitle(QStringLiteral("XXL"));
    // Closing the main window ends the program, whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ExplorerFont());
    move(300, 91);
    resize(kWindowSize, kWindowSize);

    ScrollArea = new QScrollArea(this);
    ScrollArea->setFrameShape(QFrame::NoFrame);
    ScrollArea->setBackgroundRole(QPalette::Window);
    ScrollArea->setWidgetResizable(false);
    Image1 = new ImageControl;
    Image1->SetFixedPixelSize(QSize(kXXLSize, kXXLSize));
    FitPictureToScreen();
    ScrollArea->setWidget(Image1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollArea);

    // BMP as designed, PNG files with the view beside it.
    SavePictureDialog1 = new SavePictureDialog(this, true);

    connect(Image1, &ImageControl::clicked, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            RunHandler([this] { Image1Click(); });
    });
    // The views travel through the main window, which shows them all or
    // nothing and has this picture rendered again with them.
    InstallViewRecordActions(*this, {[this] { Form1->GoBack(this); }, [this] { Form1->GoForward(this); },
                                     [this] { return ShownRecord(); },
                                     [this](const ViewRecord& record) { Form1->ApplyRecord(record, this); }});
    // The pixels stand for the views the picture shows.
    InstallPointProbe(*this, {ProbedEscapePicture(Image1, views_)});
    // The wheel zooms the pane this picture shows; the main window renders
    // both pictures of the view.
    connect(Image1, &ImageControl::wheelTurned, this, [this](int angle, int x, int y, qint64 ms) {
        RunHandler([=, this] { Form1->XxlWheel(*this, angle, x, y, Image1->PixelSize().width(), ms); });
    });
    InstallHelpKey(*this, HelpTopic::Xxl);
}

TForm2::~TForm2()
{
    delete SavePictureDialog1;
    if (Form2 == this)
        Form2 = nullptr;
}

int TForm2::PointsPerPixelDivisor() const
{
    const double ratio = devicePixelRatio();
    const int n = static_cast<int>(std::lround(ratio));
    if (n > 1 && ratio == n && kXXLSize % n == 0)
        return n;
    return 1;
}

// At an integer device pixel ratio n that divides the picture's side, the
// control is 1600 / n logical pixels and each picture pixel is one device
// pixel; at any other ratio it keeps 1600 logical pixels and the platform
// enlarges the picture without smoothing (platform/qt/imagecontrol.h).
void TForm2::FitPictureToScreen()
{
    const int points = kXXLSize / PointsPerPixelDivisor();
    if (Image1->size() != QSize(points, points))
        Image1->resize(points, points);
}

void TForm2::ShowInFront()
{
    const bool first = !shownBefore_;
    FitPictureToScreen();
    show();
    raise();
    activateWindow();
    if (first) {
        shownBefore_ = true;
        // The scroll bars count logical pixels: at a ratio n the first
        // position is the designed pixel's logical place, rounded down, so
        // that pixel stays in view at the top left corner.
        const int n = PointsPerPixelDivisor();
        ScrollArea->horizontalScrollBar()->setValue(kFirstScrollX / n);
        ScrollArea->verticalScrollBar()->setValue(kFirstScrollY / n);
    }
}

Picture& TForm2::Canvas()
{
    return Image1->Canvas();
}

void TForm2::PictureDone()
{
    Image1->ShowPicture();
}

void TForm2::Busy(bool busy)
{
    SetWaitCursor(busy);
}

// What the pixels stand for is known once the render has ended
// (PictureViews).
void TForm2::SetRecord(const ExplorerRecord&) {}

std::optional<ExplorerRecord> TForm2::Record() const
{
    if (const ExplorerRecord* record = views_.Whole())
        return *record;
    return std::nullopt;
}

std::optional<ViewRecord> TForm2::ShownRecord() const
{
    if (const std::optional<ExplorerRecord> record = Record())
        return *record;
    return std::nullopt;
}

void TForm2::CopyView()
{
    if (const std::optional<ViewRecord> record = ShownRecord())
        CopyViewRecord(*record);
}

void TForm2::Image1Click()
{
    SavePictureAs(*SavePictureDialog1, *Image1, Record());
}
