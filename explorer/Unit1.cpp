/*
 * Runs the explorer's main window: a Mandelbrot pane on the left, a Julia pane on the right, and
 * the controls beneath them. A click or button press passes through RunHandler to its handler,
 * which changes the view or parameter held in the global Explorer, renders from there into the
 * pane's canvas and rewrites the zoom caption. Both panes share that state, since a click in the
 * left one can choose the parameter drawn in the right one. The constructor must build the
 * controls before it connects them, and connect them before FormCreate draws the first pictures.
 */
#include "explorer/Unit1.h"

#include <optional>

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/bmp.h"
#include "explorer/Unit2.h"
#include "explorer/maskedit.h"
#include "platform/numtext.h"
#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"
#include "platform/qt/windowtext.h"
#include "platform/qt/savedialog.h"

// Lives as long as the program, not the form: handlers write views and parameter here first, and
// the renderers then read them, so a render that throws leaves the changed values in place.
ExplorerState Explorer;
TForm1* Form1 = nullptr;

namespace {

// Two panes of 384 side by side give 768, and 444 − 384 leaves 60 pixels below them for two rows
// of controls. CreateControls places those controls by absolute coordinates, so a change here
// needs changes there.
constexpr int kClientWidth = 768;
constexpr int kClientHeight = 444;
constexpr int kLabelHeight = 13;
constexpr int kPaneFrame = 384;
// The panes' frames are sunken 2-pixel borders around their 380 x 380 pictures.
constexpr int kPaneBorder = (kPaneFrame - kPaneSize) / 2;

QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

// The width comes from the size hint, which depends on the font inherited from the parent. The
// parent's font must therefore be set before a label is made.
QLabel* MakeLabel(QWidget* parent, const char* caption, QPoint topLeft)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->move(topLeft);
    label->resize(label->sizeHint().width(), kLabelHeight);
    return label;
}

// A pane: a sunken frame that only surrounds its picture (it never scrolls).
QFrame* MakePane(QWidget* parent, int left, ImageControl*& image)
{
    // The picture is a child of the frame, so its position counts from the frame's corner: (384 −
    // 380) / 2 = 2 pixels in each direction, just inside the border. The caller receives the
    // picture through the reference parameter.
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    frame->setGeometry(left, 0, kPaneFrame, kPaneFrame);
    image = new ImageControl(frame);
    image->setGeometry(kPaneBorder, kPaneBorder, kPaneSize, kPaneSize);
    return frame;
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
    // A size in pixels keeps the text from growing with the screen's resolution setting, which the
    // fixed control rectangles would not follow.
    font.setPixelSize(10);
    return font;
}

// Builds the edit mask around the given separator: ',' gives "#0,0000;1;_", which fits a text such
// as "+0,0000" with its sign, one leading digit and four decimals.
QString ParameterMask(char separator)
{
    QString mask = QStringLiteral("#0");
    // A separator that is itself a mask character is written escaped.
    if (QStringLiteral("09#\\").contains(QLatin1Char(separator)))
        mask += QLatin1Char('\\');
    mask += QLatin1Char(separator);
    mask += QStringLiteral("0000;1;_");
    return mask;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    Form1 = this;
    CreateControls();
    ConnectHandlers();
    RunHandler([this] { FormCreate(); });
}

// Form1 is cleared only while it still points to this form, so destroying an older form does not
// wipe the pointer to a newer one.
TForm1::~TForm1()
{
    delete SavePictureDialog1;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls()
{
    setWindowTitle(QString::fromUtf8("Apfelmännchen und Juliamengen"));
    // A single fixed border, a system menu and a minimize button, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    move(213, 109);
    setFont(ExplorerFont());

    ScrollBox1 = MakePane(this, 0, Image2);
    ScrollBox2 = MakePane(this, kPaneFrame, Image3);

    // Image1 and Image4 stay invisible: they only hold the strips that ShowStrips puts in and that
    // the XXL buttons pass on to Form2.
    Image1 = new ImageControl(this);
    Image1->setGeometry(8, 386, 256, 10);
    Image1->setVisible(false);
    Image4 = new ImageControl(this);
    Image4->setGeometry(392, 386, 256, 10);
    Image4->setVisible(false);

    // Qt makes radio buttons with the same parent exclude each other, so one of the two modes that
    // Image2MouseDown asks for is on at a time, beginning with zooming.
    RadioButton1 = new QRadioButton(QStringLiteral("Zoom"), this);
    RadioButton1->setGeometry(8, 391, 73, 17);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Juliamenge"), this);
    RadioButton2->setGeometry(88, 391, 73, 17);

    Label2 = MakeLabel(this, "r: ", {392, 395});
    // The mask uses the same separator with which Button3Click later parses the text; the two must
    // stay in step.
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

    SavePictureDialog1 = new SavePictureDialog(this);

    // The panes' frames take no focus; the rest follows the designed order.
    setTabOrder(Button2, RadioButton2);
    // Qt puts the second widget directly behind the first, so each call starts from the widget
    // placed by the call before. Reordering these calls would break the chain.
    setTabOrder(RadioButton2, RadioButton1);
    setTabOrder(RadioButton1, Button3);
    setTabOrder(Button3, MaskEdit2);
    setTabOrder(MaskEdit2, MaskEdit1);
    setTabOrder(MaskEdit1, Button1);
    setTabOrder(Button1, Button4);
    setTabOrder(Button4, Button5);
    Button2->setFocus();
}

// Passing the form as context ends the connections with it. The button numbers do not follow the
// panes: Button2 and Button4 serve the left one, Button1, Button3 and Button5 the right one.
void TForm1::ConnectHandlers()
{
    connect(Image2, &ImageControl::mousePressed, this,
            [this](Qt::MouseButton button, int x, int y) { RunHandler([=, this] { Image2MouseDown(button, x, y); }); });
    connect(Image3, &ImageControl::mousePressed, this,
            [this](Qt::MouseButton button, int x, int y) { RunHandler([=, this] { Image3MouseDown(button, x, y); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { RunHandler([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { RunHandler([this] { Button5Click(); }); });
}

// The strips as loaded, into the hidden images that hold them; a strip whose
// file failed to load leaves its image without a picture.
void TForm1::ShowStrips()
{
    if (!Explorer.MandelStrip.Empty())
        Image1->SetPicture(Explorer.MandelStrip);
    if (!Explorer.JuliaStrip.Empty())
        Image4->SetPicture(Explorer.JuliaStrip);
}

// Reads the half-width at the moment of the call, so it has to run after the view has been
// changed; nothing refreshes the caption by itself.
void TForm1::SetCaption(QLabel* label, const TPaneView& view)
{
    label->setText(FromStd(ZoomCaption(view.HalfWidth, DecimalSeparator())));
    // The label grows (and shrinks) with its text, from its left edge.
    label->resize(label->sizeHint().width(), kLabelHeight);
}

void TForm1::FormCreate()
{
    WaitCursor wait;
    try {
        // The canvases are handed over as callables, so each one is fetched when InitExplorer asks
        // for it, not beforehand.
        InitExplorer(Explorer, [this]() -> Picture& { return Image2->Canvas(); },
                     [this]() -> Picture& { return Image3->Canvas(); });
    } catch (...) {
        // After a failure, whatever was loaded or drawn so far is still shown, then the exception
        // goes on to RunHandler. The captions keep their initial "100 %".
        ShowStrips();
        Image2->ShowPicture();
        Image3->ShowPicture();
        throw;
    }
    ShowStrips();
    SetCaption(Label1, Explorer.MandelView);
    SetCaption(Label4, Explorer.JuliaView);
    Image3->ShowPicture();
    Image2->ShowPicture();
}

// Every Julia render first puts the clamped parameter's texts into the fields.
void TForm1::RenderJuliaPane()
{
    const ParameterTexts texts = JuliaParameterTexts(Explorer.JuliaParameter, DecimalSeparator());
    MaskEdit1->SetText(FromStd(texts.re));
    MaskEdit2->SetText(FromStd(texts.im));
    // Both objects end with the function, also when RenderJulia throws, and in reverse order: show
    // first, then wait.
    WaitCursor wait;
    ShowPictureWhenDone show(Image3);
    RenderJulia(Explorer, Explorer.JuliaParameter, Image3->Canvas());
}

// The mode decides what a click means: zooming changes this pane's own view, while the other mode
// leaves this picture alone and redraws the Julia pane for the chosen point. Mouse buttons that
// ToMouseButton does not map are ignored in both modes.
void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y)
{
    if (RadioButton1->isChecked()) {
        const auto zoomButton = ToMouseButton(button);
        if (!zoomButton)
            return;
        ZoomView(Explorer.MandelView, x, y, Image2->width(), Image2->height(), *zoomButton);
        {
            // The inner block ends the wait cursor and the picture's update before the caption is
            // set. If the render throws, the caption keeps its old text although the view has
            // already changed.
            WaitCursor wait;
            ShowPictureWhenDone show(Image2);
            RenderMandel(Explorer, Image2->Canvas());
        }
        SetCaption(Label1, Explorer.MandelView);
    }
    if (RadioButton2->isChecked()) {
        if (!ToMouseButton(button))
            return;
        PickJuliaParameter(Explorer, x, y, Image2->width(), Image2->height());
        RenderJuliaPane();
        SetCaption(Label4, Explorer.JuliaView);
    }
}

void TForm1::Image3MouseDown(Qt::MouseButton button, int x, int y)
{
    const auto zoomButton = ToMouseButton(button);
    if (!zoomButton)
        return;
    ZoomView(Explorer.JuliaView, x, y, Image3->width(), Image3->height(), *zoomButton);
    // Set before rendering, unlike in the left pane, so the caption matches the new view even if
    // the render throws.
    SetCaption(Label4, Explorer.JuliaView);
    RenderJuliaPane();
}

void TForm1::Button3Click()
{
    // The real part is stored before the imaginary part is read: when only
    // the second field fails, the first one's value stays.
    Explorer.JuliaParameter.re = TextToFloat(MaskEdit1->Text().toStdString(), DecimalSeparator());
    Explorer.JuliaParameter.im = TextToFloat(MaskEdit2->Text().toStdString(), DecimalSeparator());
    // Reached only when both fields were converted; a failed conversion leaves the view, the field
    // texts and the picture as they were.
    Explorer.JuliaView = kJuliaStartView;
    RenderJuliaPane();
    SetCaption(Label4, Explorer.JuliaView);
}

// Cancelling the dialog writes nothing. The chosen name is converted to the encoding the system
// uses for file names before it becomes a byte string.
void TForm1::SavePane(const ImageControl* image)
{
    if (!SavePictureDialog1->Execute())
        return;
    SaveRaster(image->Raster(), QFile::encodeName(SavePictureDialog1->FileName()).toStdString());
}

void TForm1::Button2Click()
{
    SavePane(Image2);
}

void TForm1::Button1Click()
{
    SavePane(Image3);
}

// Form2 must exist before this can be clicked, as it is used without a test. The large picture
// takes the centre and half-width the pane has now, together with the strip held in Image1.
void TForm1::Button4Click()
{
    const TPaneView view = Explorer.MandelView;
    Form2->RenderMandelXXL(view.CenterRe, view.CenterIm, view.HalfWidth, Image1->Raster().Current());
}

// Needs the Julia parameter besides the view, because the same view shows a different set for each
// parameter.
void TForm1::Button5Click()
{
    const TPaneView view = Explorer.JuliaView;
    Form2->RenderJuliaXXL(Explorer.JuliaParameter, view.CenterRe, view.CenterIm, view.HalfWidth,
                          Image4->Raster().Current());
}
