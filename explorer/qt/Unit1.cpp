/*
 * Builds the explorer's main window, turns its input into calls of controller_ and is itself the
 * screen the controller draws on. A press or click runs a handler, the controller changes
 * Explorer, and the result comes back through Canvas, PictureDone, SetCaption and
 * SetParameterTexts. Wheel and arrow input only leaves a view waiting, which a later
 * ShowWaitingView renders. What the pixels stand for is kept in mandelViews_ and juliaViews_,
 * which the point probe, copying and saving read instead of the state. workedOn_ remembers the
 * pane for copies and arrow keys and changes only after the controller call has returned.
 */
#include "explorer/qt/Unit1.h"

#include <optional>

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/image/picture_files.h"
#include "core/image/png_codec.h"
#include "core/view/program_table.h"
#include "core/view/view_record.h"
#include "core/view/view_record_files.h"
#include "explorer/qt/Unit2.h"
#include "explorer/explorer_orbit.h"
#include "explorer/qt/maskedit.h"
#include "platform/files.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/arrow_keys.h"
#include "platform/qt/help_window.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/point_probe.h"
#include "platform/qt/savedialog.h"
#include "core/view/qt/view_record_actions.h"
#include "platform/qt/windowtext.h"

// The one state behind the window: controller_ holds a reference to it, so it must outlive every
// TForm1.
ExplorerState Explorer;
TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 768;
constexpr int kClientHeight = 444;
constexpr int kLabelHeight = 13;
constexpr int kPaneFrame = 384;
// The panes' frames are sunken 2-pixel borders around their 380 x 380 pictures.
constexpr int kPaneBorder = (kPaneFrame - kPaneSize) / 2;

// The Qt parent owns the button and deletes it, which is why the destructor does not mention the
// buttons.
QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* caption, QPoint topLeft)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->move(topLeft);
    // The width is measured from the text in the font in force now, so the parent's font must be
    // set before a label is made.
    label->resize(label->sizeHint().width(), kLabelHeight);
    return label;
}

// A pane: a sunken frame that only surrounds its picture (it never scrolls).
QFrame* MakePane(QWidget* parent, int left, ImageControl*& image)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    frame->setGeometry(left, 0, kPaneFrame, kPaneFrame);
    // A child of the frame, so its coordinates start at the frame's corner and the border offset
    // keeps the picture clear of the sunken edge.
    image = new ImageControl(frame);
    image->setGeometry(kPaneBorder, kPaneBorder, kPaneSize, kPaneSize);
    return frame;
}

// The pane a record's picture belongs to.
ExplorerPicture PaneOf(ExplorerPicture picture)
{
    // workedOn_ may hold only the two pane values: PaneViewsOf takes anything but Mandel for the
    // right pane, so a MandelXXL stored there would name the wrong one.
    return picture == ExplorerPicture::Julia || picture == ExplorerPicture::JuliaXXL ? ExplorerPicture::Julia
                                                                                      : ExplorerPicture::Mandel;
}

} // namespace

QFont ExplorerFont()
{
    // The designed texts are laid out for a narrow 8-point face: "Juliamenge"
    // beside its radio button and "+0,0000" in a 49-pixel field must fit.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("Arial Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::SemiCondensed);
    // A size in pixels, not points, keeps the text in step with the fixed pixel layout whatever
    // the screen's resolution.
    font.setPixelSize(10);
    return font;
}

QString ParameterMask(char separator)
{
    // With a comma the finished mask is "#0,0000;1;_"; only the separator differs between locales.
    QString mask = QStringLiteral("#0");
    // A separator that is itself a mask character is written escaped.
    if (QStringLiteral("09#\\").contains(QLatin1Char(separator)))
        mask += QLatin1Char('\\');
    mask += QLatin1Char(separator);
    mask += QStringLiteral("0000;1;_");
    return mask;
}

// The controller only stores the reference to this window, so it can be made before any control
// exists. The steps in the body depend on their order: signals need the controls, and FormCreate
// draws into the panes and writes the captions.
TForm1::TForm1(QWidget* parent) : QWidget(parent), controller_(Explorer, *this)
{
    Form1 = this;
    CreateControls();
    ConnectHandlers();
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Deleted here, while the window it was given as parent still exists.
    delete SavePictureDialog1;
    // Cleared only while it still points here, so destroying one window does not unset a pointer
    // that has since moved to another.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls()
{
    setWindowTitle(QString::fromUtf8(ProgramInfoOf(ViewProgram::EscapeExplorer).caption));
    // A single fixed border, a system menu and a minimize button, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The fixed size allows absolute positions for all controls; the two frames of 384 pixels fill
    // the 768 columns side by side.
    setFixedSize(kClientWidth, kClientHeight);
    move(213, 109);
    // Set before the first label, because MakeLabel sizes each label by its text in the inherited
    // font.
    setFont(ExplorerFont());

    ScrollBox1 = MakePane(this, 0, Image2);
    ScrollBox2 = MakePane(this, kPaneFrame, Image3);

    // Image1 and Image4 only hold the strips that ShowStrips hands over. They reach into the rows
    // of the controls below the panes, so they must stay hidden.
    Image1 = new ImageControl(this);
    Image1->setGeometry(8, 386, 256, 10);
    Image1->setVisible(false);
    Image4 = new ImageControl(this);
    Image4->setGeometry(392, 386, 256, 10);
    Image4->setVisible(false);

    RadioButton1 = new QRadioButton(QStringLiteral("Zoom"), this);
    RadioButton1->setGeometry(8, 391, 73, 17);
    // Zoom is the starting mode. Radio buttons of one parent exclude each other, so
    // Image2MouseDown needs to ask only RadioButton2.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Juliamenge"), this);
    RadioButton2->setGeometry(88, 391, 73, 17);

    Label2 = MakeLabel(this, "r: ", {392, 395});
    MaskEdit1 = new MaskEdit(ParameterMask(DecimalSeparator()), this);
    MaskEdit1->setGeometry(404, 391, 49, 21);
    MaskEdit1->SetText(DesignedNumberText("+0,0000"));
    Label3 = MakeLabel(this, "i: ", {460, 395});
    MaskEdit2 = new MaskEdit(ParameterMask(DecimalSeparator()), this);
    MaskEdit2->setGeometry(472, 391, 49, 21);
    MaskEdit2->SetText(DesignedNumberText("+0,0000"));
    Button3 = MakeButton(this, "Go", {532, 391, 49, 21});

    Button2 = MakeButton(this, "Save", {8, 415, 75, 25});
    Button4 = MakeButton(this, "XXL", {88, 416, 75, 25});
    Label1 = MakeLabel(this, "100 %", {216, 420});
    Button1 = MakeButton(this, "Save", {392, 415, 75, 25});
    Button5 = MakeButton(this, "XXL", {472, 416, 75, 25});
    Label4 = MakeLabel(this, "100 %", {600, 420});

    // BMP as designed, PNG files with the view beside it.
    SavePictureDialog1 = new SavePictureDialog(this, true);

    // The panes' frames take no focus; the rest follows the designed order.
    setTabOrder(Button2, RadioButton2);
    // Each call places its second widget after its first, so the calls must follow the chain from
    // front to back.
    setTabOrder(RadioButton2, RadioButton1);
    setTabOrder(RadioButton1, Button3);
    setTabOrder(Button3, MaskEdit2);
    setTabOrder(MaskEdit2, MaskEdit1);
    setTabOrder(MaskEdit1, Button1);
    setTabOrder(Button1, Button4);
    setTabOrder(Button4, Button5);
    Button2->setFocus();
}

void TForm1::ConnectHandlers()
{
    // The outer lambda takes the signal's arguments and the inner one copies them, so RunHandler
    // gets a body without arguments.
    connect(Image2, &ImageControl::mousePressed, this,
            [this](Qt::MouseButton button, int x, int y) { RunHandler([=, this] { Image2MouseDown(button, x, y); }); });
    connect(Image3, &ImageControl::mousePressed, this,
            [this](Qt::MouseButton button, int x, int y) { RunHandler([=, this] { Image3MouseDown(button, x, y); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { RunHandler([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { RunHandler([this] { Button5Click(); }); });
    ConnectViewActions();
    ConnectPointProbe();
    ConnectWheelAndKeys();
}

// The views the wheel and the arrows lead to wait until the input queued
// before the zero-timer is taken; then the newest one is rendered.
void TForm1::ConnectWheelAndKeys()
{
    // Created before the signals are connected, because ShowWaitingSoon dereferences it without
    // asking whether it is there.
    showWaiting_.emplace(this, [this] { ShowWaitingView(); });
    for (const Pane pane : {Pane::Mandel, Pane::Julia}) {
        ImageControl* image = PaneImage(pane);
        connect(image, &ImageControl::wheelTurned, this, [this, pane](int angle, int x, int y, qint64 ms) {
            RunHandler([=, this] { PaneWheel(pane, angle, x, y, ms); });
        });
        connect(image, &ImageControl::pointerMoved, this, [this, pane](int, int) { pointerOver_ = pane; });
        connect(image, &ImageControl::pointerLeft, this, [this, pane] {
            // When the pointer crosses straight into the other pane, that pane may report its move
            // before this one reports the leaving; the check keeps the newer entry.
            if (pointerOver_ == pane)
                pointerOver_.reset();
        });
    }
    // Installed on the window rather than on a pane, so PanKey has to choose the pane itself.
    InstallArrowPan(*this, [this](int dx, int dy, bool onePixel, std::int64_t ms) { PanKey(dx, dy, onePixel, ms); });
    InstallHelpKey(*this, HelpTopic::Explorer);
}

void TForm1::ShowWaitingSoon()
{
    showWaiting_->Request();
}

void TForm1::PaneWheel(Pane pane, int angle, int x, int y, qint64 ms)
{
    // The turn goes through wheel_ first, which the panes and the XXL window share. While it
    // yields no eighths, nothing is requested and workedOn_ stays.
    const int eighths = wheel_.Take(angle);
    if (eighths == 0)
        return;
    // Requested before the view is computed, so the request stands even if the controller throws.
    // The render itself comes later, from the timer.
    ShowWaitingSoon();
    const ImageControl* image = PaneImage(pane);
    controller_.PaneWheel(pane, eighths, x, y, image->width(), image->height(), ms);
    workedOn_ = pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
}

// The XXL picture is square, so its one size serves as width and height. workedOn_ is left alone
// here, unlike in PaneWheel.
void TForm1::XxlWheel(XxlScreen& xxl, int angle, int x, int y, int size, qint64 ms)
{
    const int eighths = wheel_.Take(angle);
    if (eighths == 0)
        return;
    ShowWaitingSoon();
    controller_.XxlWheel(xxl, eighths, x, y, size, size, ms);
}

// The pane under the pointer, else the one last worked on.
void TForm1::PanKey(int dx, int dy, bool onePixel, qint64 ms)
{
    const Pane pane = pointerOver_ ? *pointerOver_ : workedOn_ == ExplorerPicture::Julia ? Pane::Julia : Pane::Mandel;
    const ImageControl* image = PaneImage(pane);
    // An eighth of the pane in whole pixels: 380 / 8 = 47 columns for one key press, or a single
    // column with onePixel.
    const int columns = onePixel ? 1 : image->width() / 8;
    const int rows = onePixel ? 1 : image->height() / 8;
    ShowWaitingSoon();
    controller_.PanePan(pane, dx * columns, dy * rows, image->width(), image->height(), ms);
    workedOn_ = pane == Pane::Mandel ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
}

void TForm1::ShowWaitingView()
{
    controller_.ShowWaitingView();
}

// The view's keys and drops (core/view/qt/view_record_actions.h).
void TForm1::ConnectViewActions()
{
    // The copy callback has to give a ViewRecord, which can hold records of several programs, so
    // the explorer's record is converted on return. With nothing to name, it gives no value.
    InstallViewRecordActions(*this, {[this] { GoBack(); }, [this] { GoForward(); },
                                     [this]() -> std::optional<ViewRecord> {
                                         if (const std::optional<ExplorerRecord> record = CopiedRecord())
                                             return *record;
                                         return std::nullopt;
                                     },
                                     [this](const ViewRecord& record) { ApplyRecord(record); }});
}

// Repeats the choice of parameter made by the renders: with a stored real part of 7, the right
// pane's picture is described with 5 and the XXL picture with 7. If the two were mixed up, points
// and orbits would no longer match the pixels. A result without a parameter marks the Mandelbrot
// set.
EscapePicture EscapePictureOf(const ExplorerViews& views, ExplorerPicture picture, int size)
{
    switch (picture) {
    case ExplorerPicture::Julia:
        return {views.julia, ClampParameter(views.parameter), size, size};
    case ExplorerPicture::JuliaXXL:
        return {views.julia, views.parameter, size, size};
    case ExplorerPicture::Mandel:
    case ExplorerPicture::MandelXXL:
        break;
    }
    return {views.mandel, std::nullopt, size, size};
}

// The callbacks keep the image pointer and a reference to `views`, so both must outlive the probe.
// In return they see each later render without being installed again.
ProbedPicture ProbedEscapePicture(ImageControl* image, const ViewsOnScreen<ExplorerRecord>& views)
{
    const auto pictureAt = [image, &views](int x, int y) -> std::optional<EscapePicture> {
        // Asked for each pixel, not once for the picture, because a failed render can leave pixels
        // of two different views side by side. Where no record is known, as over the start colour,
        // neither a text nor an orbit is given.
        const ExplorerRecord* record = views.At(x, y, image->PixelSize().width());
        if (!record)
            return std::nullopt;
        return EscapePictureOf(ViewsOf(*record), record->picture, record->size);
    };
    ProbedPicture probed;
    probed.image = image;
    probed.point = [pictureAt](int x, int y) -> std::optional<QStringList> {
        if (const std::optional<EscapePicture> picture = pictureAt(x, y))
            return BoxLines(EscapePointText(*picture, x, y, DecimalSeparator()));
        return std::nullopt;
    };
    probed.orbit = [pictureAt](int x, int y) -> std::optional<ProbedOrbit> {
        if (const std::optional<EscapePicture> picture = pictureAt(x, y))
            return Probed(EscapePixelOrbit(*picture, x, y));
        return std::nullopt;
    };
    return probed;
}

// The panes' pixels stand for the views their pictures show.
void TForm1::ConnectPointProbe()
{
    probe_ = InstallPointProbe(*this, {ProbedEscapePicture(Image2, mandelViews_),
                                       ProbedEscapePicture(Image3, juliaViews_)});
}

void TForm1::FormCreate()
{
    controller_.Start();
}

// The pane a handler works on is the one a copy names once the handler has
// shown its picture; a handler that fails leaves the copy as it was.
void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y)
{
    const LeftPaneMode mode = RadioButton2->isChecked() ? LeftPaneMode::PickParameter : LeftPaneMode::Zoom;
    controller_.LeftPanePress(mode, ToMouseButton(button), x, y, Image2->width(), Image2->height());
    // A pick is pressed on the left pane but renders the right one, so the Julia pane counts as
    // the one worked on.
    workedOn_ = mode == LeftPaneMode::Zoom ? ExplorerPicture::Mandel : ExplorerPicture::Julia;
}

void TForm1::Image3MouseDown(Qt::MouseButton button, int x, int y)
{
    controller_.RightPanePress(ToMouseButton(button), x, y, Image3->width(), Image3->height());
    workedOn_ = ExplorerPicture::Julia;
}

void TForm1::Button3Click()
{
    // The texts are handed over unconverted; one that cannot be read throws inside Go, before
    // workedOn_ changes.
    controller_.Go(MaskEdit1->Text().toStdString(), MaskEdit2->Text().toStdString());
    workedOn_ = ExplorerPicture::Julia;
}

void SavePictureAs(SavePictureDialog& dialog, const ImageControl& image, const std::optional<ExplorerRecord>& record)
{
    // A cancelled dialog ends the handler without writing anything.
    if (!dialog.Execute())
        return;
    // The name in the file system's own encoding, as the dialog found it.
    const std::string fileName = QFile::encodeName(dialog.FileName()).toStdString();
    // The BMP branch writes the raster alone; the record goes only into PNG files.
    if (dialog.Format() == SavedFormat::Bmp) {
        SaveRaster(image.Raster(), fileName);
        return;
    }
    if (!image.HasPicture())
        return;
    // Without a record, as when the pane shows only its start colour, the PNG file is written with
    // the pixels alone.
    if (record)
        SavePngWithRecord(image.Raster().Current(), *record, fileName);
    else
        WriteFileReplacing(EncodePng(image.Raster().Current()), fileName);
}

// The button numbers run against the panes: Button2 saves the left picture and Button1 the right.
void TForm1::Button2Click()
{
    SavePictureAs(*SavePictureDialog1, *Image2, ShownRecord(ExplorerPicture::Mandel));
}

void TForm1::Button1Click()
{
    SavePictureAs(*SavePictureDialog1, *Image3, ShownRecord(ExplorerPicture::Julia));
}

// Form2 is dereferenced here and in Button5Click, so the XXL window must exist before either
// button can be pressed.
void TForm1::Button4Click()
{
    controller_.MandelXXL(*Form2);
}

void TForm1::Button5Click()
{
    controller_.JuliaXXL(*Form2);
}

void TForm1::GoBack(XxlScreen* xxl)
{
    controller_.Back(xxl);
}

void TForm1::GoForward(XxlScreen* xxl)
{
    controller_.Forward(xxl);
}

// Built from the state's views as they stand, which can be ahead of the pixels, while ShownRecord
// goes by what the panes really show.
ExplorerRecord TForm1::PaneRecord(ExplorerPicture picture) const
{
    return controller_.Record(picture, kPaneSize);
}

const ViewsOnScreen<ExplorerRecord>& TForm1::PaneViewsOf(ExplorerPicture pane) const
{
    return pane == ExplorerPicture::Mandel ? mandelViews_ : juliaViews_;
}

std::optional<ExplorerRecord> TForm1::ShownRecord(ExplorerPicture pane) const
{
    // The pane must stand for one record as a whole; otherwise there is no single view to name and
    // the result is empty.
    const ExplorerRecord* named = PaneViewsOf(pane).Whole();
    if (!named)
        return std::nullopt;
    ExplorerRecord record = *named;
    // A pane's record also carries the other pane's view, but only as it was when this pane was
    // rendered. Example: after a pick and then a zoom on the left, the Julia record may still hold
    // the old Mandelbrot view, so it is replaced by the one now on screen. In the other direction
    // the parameter moves together with the Julia view, since both belong to one render.
    if (pane == ExplorerPicture::Julia) {
        if (const ExplorerRecord* mandel = mandelViews_.Whole())
            record.mandelView = mandel->mandelView;
    } else if (const ExplorerRecord* julia = juliaViews_.Whole()) {
        record.juliaView = julia->juliaView;
        record.parameterRe = julia->parameterRe;
        record.parameterIm = julia->parameterIm;
    }
    return record;
}

std::optional<ExplorerRecord> TForm1::CopiedRecord() const
{
    // Falls back to the other pane when the one worked on has no single view to name; only if both
    // lack one is nothing copied.
    if (std::optional<ExplorerRecord> record = ShownRecord(workedOn_))
        return record;
    return ShownRecord(workedOn_ == ExplorerPicture::Mandel ? ExplorerPicture::Julia : ExplorerPicture::Mandel);
}

void TForm1::ApplyRecord(const ViewRecord& record, XxlScreen* xxl)
{
    // Must come first: it throws for a record of another program, so the std::get below meets only
    // explorer records, and workedOn_ changes only once the record is shown.
    controller_.ApplyRecord(record, xxl);
    // Shown: a copy now names the record's pane.
    workedOn_ = PaneOf(std::get<ExplorerRecord>(record).picture);
}

ImageControl* TForm1::PaneImage(Pane pane) const
{
    return pane == Pane::Mandel ? Image2 : Image3;
}

Picture& TForm1::Canvas(Pane pane)
{
    return PaneImage(pane)->Canvas();
}

void TForm1::PictureDone(Pane pane)
{
    PaneImage(pane)->ShowPicture();
}

void TForm1::SetCaption(Pane pane, const std::string& text)
{
    // Label1 stands under the left pane and Label4 under the right.
    QLabel* label = pane == Pane::Mandel ? Label1 : Label4;
    label->setText(FromStd(text));
    // The label grows (and shrinks) with its text, from its left edge.
    label->resize(label->sizeHint().width(), kLabelHeight);
}

void TForm1::SetParameterTexts(const std::string& re, const std::string& im)
{
    MaskEdit1->SetText(FromStd(re));
    MaskEdit2->SetText(FromStd(im));
}

// The strips as loaded, into the hidden images that hold them; a strip whose
// file failed to load leaves its image without a picture.
void TForm1::ShowStrips(const Picture& mandelStrip, const Picture& juliaStrip)
{
    if (!mandelStrip.Empty())
        Image1->SetPicture(mandelStrip);
    if (!juliaStrip.Empty())
        Image4->SetPicture(juliaStrip);
}

bool TForm1::Shows(Pane) const
{
    // Both panes are in view, so the controller also draws the renders that cannot fail.
    return true;
}

ViewsOnScreen<ExplorerRecord>* TForm1::PaneViews(Pane pane)
{
    // These are the same objects the point probe refers to, so what the controller enters here is
    // what the probe reads next.
    return pane == Pane::Mandel ? &mandelViews_ : &juliaViews_;
}

void TForm1::Busy(bool busy)
{
    SetWaitCursor(busy);
}
