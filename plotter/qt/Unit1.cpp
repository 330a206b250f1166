#include "plotter/qt/Unit1.h"

#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "core/image/builtin_strip.h"
#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "plotter/plot_orbit.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/arrow_keys.h"
#include "platform/qt/help_window.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/point_probe.h"
#include "core/view/qt/view_record_actions.h"
#include "platform/qt/windowtext.h"

TPlotView PlotView = kStartView;
TForm1* Form1 = nullptr;

namespace {

// Where the Euler and the Newton windows differ: the Newton windows have no
// step list, so the label moves left into its place and the file name gets
// the wider box.
struct FormLayout {
    QPoint formPosition;
    int label1Left;
    int edit1Left;
    int edit1Width;
};

FormLayout LayoutOf(const ProgramInfo& info)
{
    if (info.hasStepList)
        return {{257, 108}, 256, 320, 81};
    return {{299, 114}, 200, 280, 121};
}

// The window is exactly as wide as its picture.
constexpr int kClientWidth = kPlotPictureSize;
constexpr int kClientHeight = 516;
constexpr int kLabelHeight = 13;
// The label keeps this far from the file name field.
constexpr int kLabelGap = 4;
// The smallest font the label's short form may shrink to, in pixels.
constexpr int kSmallestLabelPixels = 8;

QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

} // namespace

TForm1::TForm1(PlotVariant variant, QWidget* parent)
    : QWidget(parent), variant_(variant), controller_(variant, PlotView, *this)
{
    Form1 = this;
    CreateControls();
    ConnectHandlers();
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls()
{
    const ProgramInfo& info = VariantInfo(variant_);
    const FormLayout layout = LayoutOf(info);

    setWindowTitle(QString::fromUtf8(info.caption));
    // A fixed single border: the client area cannot be resized.
    setFixedSize(kClientWidth, kClientHeight);
    move(layout.formPosition);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    labelFont_ = font;
    labelRoom_ = layout.edit1Left - layout.label1Left - kLabelGap;
    Image1 = new ImageControl(this);
    Image1->setGeometry(0, 0, kPlotPictureSize, kPlotPictureSize);
    // Where the platform scales the window, the picture covers the scaled
    // size with as many pixels as the screen has there: the same square of
    // the plane, sharper.
    Image1->SetPictureOnDevicePixels();

    Image2 = new ImageControl(this);
    Image2->setGeometry(8, 472, 256, 17);
    Image2->setVisible(false);
    Image2->SetPicture(BuiltinStrip());

    // Created before the other controls, so they stay on top of it when the
    // label grows with a long text.
    Label1 = new QLabel(this);
    Label1->move(layout.label1Left, 494);
    SetZoomLabel(DesignedNumberText("100,00 %").toStdString());

    Button1 = MakeButton(this, "&Zeichnen", {4, 488, 75, 25});

    Edit1 = new QLineEdit(QStringLiteral("FileName"), this);
    Edit1->setGeometry(layout.edit1Left, 490, layout.edit1Width, 21);

    Button2 = MakeButton(this, "Save", {404, 488, 75, 25});
    Button3 = MakeButton(this, "&Reset", {84, 488, 75, 25});

    if (info.hasStepList) {
        ComboBox1 = new QComboBox(this);
        ComboBox1->setGeometry(168, 490, 81, 21);
        ComboBox1->setEditable(true);
        // Typed text is taken as it is: no completion, never added to the list.
        ComboBox1->setCompleter(nullptr);
        ComboBox1->setInsertPolicy(QComboBox::NoInsert);
        ComboBox1->setMaxVisibleItems(8);
        for (const std::string& item : StepListItems(DecimalSeparator()))
            ComboBox1->addItem(FromStd(item));
        const QString start = FromStd(StartingStepText(variant_, DecimalSeparator()));
        ComboBox1->setCurrentIndex(ComboBox1->findText(start));
        ComboBox1->setEditText(start);
    }

    // Tab order: draw, file name, save, reset, step list.
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Button2);
    setTabOrder(Button2, Button3);
    if (ComboBox1)
        setTabOrder(Button3, ComboBox1);
    Button1->setFocus();
}

void TForm1::ConnectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
    // The left button: the release goes to the picture when the press began
    // on it (the platform's implicit grab), wherever the mouse is by then.
    connect(Image1, &ImageControl::mouseReleased, this, [this](Qt::MouseButton button, int x, int y) {
        if (button == Qt::LeftButton)
            RunHandler([this, x, y] { Image1MouseUp(mbLeft, x, y); });
    });
    // The right and middle buttons zoom when released over the picture,
    // wherever they were pressed; the grab would send such a release to the
    // control the press began on, so they are taken from the window's own
    // mouse events (eventFilter).
    qApp->installEventFilter(this);
    ConnectViewActions();
    ConnectPointProbe();
    ConnectWheelAndKeys();
}

// The views the wheel and the arrows lead to wait until the input queued
// before the zero-timer is taken; then the newest one is drawn.
void TForm1::ConnectWheelAndKeys()
{
    showWaiting_.emplace(this, [this] { ShowWaitingView(); });
    connect(Image1, &ImageControl::wheelTurned, this, [this](int angle, int x, int y, qint64 ms) {
        RunHandler([=, this] { Image1Wheel(angle, x, y, ms); });
    });
    InstallArrowPan(*this, [this](int dx, int dy, bool onePixel, std::int64_t ms) { PanKey(dx, dy, onePixel, ms); });
    InstallHelpKey(*this, HelpTopic::Plotter);
}

// The view's keys and drops (core/view/qt/view_record_actions.h).
void TForm1::ConnectViewActions()
{
    InstallViewRecordActions(*this, {[this] { GoBack(); }, [this] { GoForward(); },
                                     [this]() -> std::optional<ViewRecord> {
                                         if (const std::optional<PlotterRecord> record = controller_.ShownRecord())
                                             return *record;
                                         return std::nullopt;
                                     },
                                     [this](const ViewRecord& record) { controller_.ApplyRecord(record); }});
}

// The point and the orbit of a pixel of the picture on screen: the view and
// the step its pixel was drawn with, which a draw that failed does not
// change where it set no pixel.
void TForm1::ConnectPointProbe()
{
    ProbedPicture picture;
    picture.image = Image1;
    picture.point = [this](int x, int y) -> std::optional<QStringList> {
        const QSize size = Image1->PixelSize();
        const PlotShown* shown = views_.At(x, y, size.width());
        if (!shown)
            return std::nullopt;
        return BoxLines(PlotPointText(variant_, shown->view, x, y, size.width(), size.height(), DecimalSeparator()));
    };
    picture.orbit = [this](int x, int y) -> std::optional<ProbedOrbit> {
        const QSize size = Image1->PixelSize();
        const PlotShown* shown = views_.At(x, y, size.width());
        if (!shown)
            return std::nullopt;
        return Probed(PlotPixelOrbit(variant_, shown->view, shown->stepText, DecimalSeparator(), x, y, size.width(),
                                     size.height()));
    };
    probe_ = InstallPointProbe(*this, {std::move(picture)});
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease || watched != windowHandle())
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton && mouse->button() != Qt::MiddleButton)
        return false;
    const QPoint position = mouse->position().toPoint();
    if (childAt(position) != Image1)
        return false;
    const QPoint local = Image1->PixelAt(Image1->mapFrom(this, mouse->position()));
    const TMouseButton button = *ToMouseButton(mouse->button());
    RunHandler([this, button, local] { Image1MouseUp(button, local.x(), local.y()); });
    return false;
}

void TForm1::Button1Click()
{
    controller_.Draw();
}

void TForm1::Button2Click()
{
    controller_.Save(Edit1->text().toStdString());
}

void TForm1::FormCreate()
{
    controller_.Reset();
}

void TForm1::Button3Click()
{
    controller_.Reset();
}

// (x, y) and the size are the picture's pixels, which at a scaled window
// are more than the logical ones: a release at the logical centre is the
// picture's centre pixel.
void TForm1::Image1MouseUp(TMouseButton button, int x, int y)
{
    const QSize size = Image1->PixelSize();
    controller_.ZoomAt(button, x, y, size.width(), size.height());
}

void TForm1::Image1Wheel(int angle, int x, int y, qint64 ms)
{
    const int eighths = wheel_.Take(angle);
    if (eighths == 0)
        return;
    showWaiting_->Request();
    controller_.WheelAt(eighths, x, y, ms);
}

void TForm1::PanKey(int dx, int dy, bool onePixel, qint64 ms)
{
    const QSize size = Image1->PixelSize();
    const int columns = onePixel ? 1 : size.width() / 8;
    const int rows = onePixel ? 1 : size.height() / 8;
    showWaiting_->Request();
    controller_.Pan(dx * columns, dy * rows, ms);
}

void TForm1::ShowWaitingView()
{
    controller_.ShowWaitingView();
}

void TForm1::GoBack()
{
    controller_.Back();
}

void TForm1::GoForward()
{
    controller_.Forward();
}

Picture& TForm1::Canvas()
{
    return Image1->Canvas();
}

const PictureRaster& TForm1::Raster() const
{
    return Image1->Raster();
}

int TForm1::CanvasWidth() const
{
    return Image1->PixelSize().width();
}

int TForm1::CanvasHeight() const
{
    return Image1->PixelSize().height();
}

std::string TForm1::StepText() const
{
    return ComboBox1 ? ComboBox1->currentText().toStdString() : std::string();
}

void TForm1::SetStepText(const std::string& text)
{
    if (!ComboBox1)
        return;
    const QString step = FromStd(text);
    // A text of the list also selects its item, as picking it would.
    const int item = ComboBox1->findText(step);
    if (item >= 0)
        ComboBox1->setCurrentIndex(item);
    ComboBox1->setEditText(step);
}

void TForm1::PictureDone()
{
    Image1->ShowPicture();
}

// The designed text while it fits before the file name field. Deep zooms
// make it longer than that room (from "12800,00 %" in the Euler plotters),
// and the field would hide its end; the label then shows the same number in
// short form ("1,28E4 %") and the designed text as its tooltip. Only the
// three-digit exponents of the deepest zooms need a smaller font in the
// Euler plotters' narrow room.
void TForm1::SetZoomLabel(const std::string& text)
{
    const QString designed = FromStd(text);
    ShowLabelText(designed, labelFont_);
    if (Label1->width() <= labelRoom_) {
        Label1->setToolTip(QString());
        return;
    }
    Label1->setToolTip(designed);
    const QString compact = FromStd(ZoomLabelCompactText(PlotView, DecimalSeparator()));
    QFont font = labelFont_;
    ShowLabelText(compact, font);
    while (Label1->width() > labelRoom_ && font.pixelSize() > kSmallestLabelPixels) {
        font.setPixelSize(font.pixelSize() - 1);
        ShowLabelText(compact, font);
    }
}

void TForm1::ShowLabelText(const QString& text, const QFont& font)
{
    Label1->setFont(font);
    Label1->setText(text);
    // The label grows (and shrinks) with its text, from its left edge.
    Label1->resize(Label1->sizeHint().width(), kLabelHeight);
}

void TForm1::Busy(bool busy)
{
    SetWaitCursor(busy);
}

int RunPlotter(int argc, char** argv, PlotVariant variant)
{
    QApplication app(argc, argv);
    InitPlatform(app);
    TForm1 form(variant);
    form.show();
    return app.exec();
}
