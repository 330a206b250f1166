/*
 * Follows the pointer over a window's pictures and keeps each picture's overlay in step with it.
 * Signals of the image controls and the window's keys change a small shared state: whether the
 * point is shown, where the pointer is, and which picture has a pinned orbit. Paint then builds
 * the overlay of one picture anew from that state, so the state must be changed before Paint is
 * called, and a change that concerns two pictures needs a Paint for both. The free functions at
 * the end convert calculated points and orbits into what the overlay shows and give callers access
 * to the probe.
 */
#include "platform/qt/point_probe.h"

#include <optional>

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include "platform/qt/application.h"
#include "platform/qt/imagecontrol.h"

// Does without Q_OBJECT, as it declares no signals or slots of its own and connects lambdas.
class PointProbe : public QObject {
public:
    PointProbe(QWidget& window, std::vector<ProbedPicture> pictures)
        : QObject(&window), pictures_(std::move(pictures)), orbits_(pictures_.size())
    {
        const auto key = [&window](QKeySequence sequence, auto action) {
            auto* shortcut = new QShortcut(sequence, &window);
            QObject::connect(shortcut, &QShortcut::activated, &window, action);
        };
        key(QKeySequence(Qt::Key_F2), [this] { TogglePoint(); });
        key(QKeySequence(Qt::Key_F3), [this] { ToggleOrbitHere(); });
        // Escape reaches the window when the control with the focus leaves it
        // alone (a parameter field takes it to undo its changes).
        window.installEventFilter(this);
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            ImageControl* image = pictures_[i].image;
            connect(image, &ImageControl::pointerMoved, this, [this, i](int x, int y) { Moved(i, x, y); });
            connect(image, &ImageControl::pointerLeft, this, [this, i] { Left(i); });
            connect(image, &ImageControl::pictureShown, this, [this, i] { PictureShown(i); });
        }
    }

    void TogglePoint()
    {
        pointShown_ = !pointShown_;
        if (over_)
            Paint(over_->picture);
    }

    void ToggleOrbitHere()
    {
        // A pinned orbit is removed wherever the pointer is, even over another picture; this keeps
        // at most one orbit pinned.
        if (pinned_) {
            Remove();
            return;
        }
        if (!over_)
            return;
        const Position at = *over_;
        RunHandler([this, at] {
            // If the calculation itself throws, nothing has been pinned yet. A fault that comes
            // with a drawing is rethrown last, so the part of the orbit found before it is already
            // on screen.
            ProbedOrbit orbit = pictures_[at.picture].orbit(at.x, at.y).value_or(NothingDrawnHere(at));
            pinned_ = at.picture;
            orbits_[at.picture] = std::move(orbit.drawing);
            Paint(at.picture);
            if (orbit.fault)
                std::rethrow_exception(orbit.fault);
        });
    }

    void Remove()
    {
        if (!pinned_)
            return;
        // The index is kept because it is still needed after pinned_ has been emptied.
        const std::size_t picture = *pinned_;
        pinned_.reset();
        orbits_[picture].reset();
        Paint(picture);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Without a pinned orbit Escape is passed on and keeps its usual effect.
        if (event->type() == QEvent::KeyPress && pinned_
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Remove();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Position {
        std::size_t picture;
        int x;
        int y;
    };

    void Moved(std::size_t picture, int x, int y)
    {
        const QSize size = pictures_[picture].image->PixelSize();
        if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) {
            // A held button carries the moves on beyond the control.
            Left(picture);
            return;
        }
        // Paint rebuilds one picture only, so the box on the picture left behind has to be taken
        // away here.
        if (over_ && over_->picture != picture)
            Left(over_->picture);
        over_ = Position{picture, x, y};
        if (pointShown_)
            Paint(picture);
    }

    void Left(std::size_t picture)
    {
        // A leave reported after the pointer has already reached another picture must not erase
        // the new position.
        if (!over_ || over_->picture != picture)
            return;
        over_.reset();
        Paint(picture);
    }

    // The picture was drawn anew: the point under the pointer may stand for
    // another point, and a pinned path belongs to the picture before.
    void PictureShown(std::size_t picture)
    {
        // An empty pinned_ equals no index, not even 0.
        if (pinned_ == picture) {
            pinned_.reset();
            orbits_[picture].reset();
        }
        // Needed without a pinned orbit too: the box's lines are asked for again from the new
        // picture.
        Paint(picture);
    }

    QStringList PointLines(const Position& at) const
    {
        try {
            return pictures_[at.picture].point(at.x, at.y).value_or(QStringList{NothingDrawnText()});
        } catch (const std::exception& error) {
            // Moving the pointer is no handler: the reason stands in the box.
            return {QString::fromUtf8(error.what())};
        }
    }

    // The orbit's place over a pixel that shows nothing to trace: its ring
    // and the box that says so.
    static ProbedOrbit NothingDrawnHere(const Position& at)
    {
        ProbedOrbit nothing;
        // Pixel (10, 20) gets its ring at (10.5, 20.5). The path stays empty, so no lines, markers
        // or numbers are drawn.
        nothing.drawing.pixel = QPointF(at.x + 0.5, at.y + 0.5);
        nothing.drawing.outcome = {NothingDrawnText()};
        return nothing;
    }

    // The overlay of one picture from what is shown where.
    void Paint(std::size_t picture)
    {
        PictureOverlay overlay;
        if (pointShown_ && over_ && over_->picture == picture)
            overlay.pointer = PointerBox{QPoint(over_->x, over_->y), PointLines(*over_)};
        // A copy, since the stored orbit is needed again at the next pointer move. When old and
        // new overlay are both empty, SetOverlay returns without a repaint.
        overlay.orbit = orbits_[picture];
        pictures_[picture].image->SetOverlay(std::move(overlay));
    }

    // Must stay declared before orbits_, whose size the constructor takes from this member after
    // it has been filled.
    std::vector<ProbedPicture> pictures_;
    bool pointShown_ = false;
    std::optional<Position> over_;
    std::optional<std::size_t> pinned_;
    // One entry for each picture; only the entry of the pinned picture holds a drawing.
    std::vector<std::optional<OrbitDrawing>> orbits_;
};

QString NothingDrawnText()
{
    return QStringLiteral("Hier ist noch nichts gezeichnet");
}

QStringList BoxLines(const PointLines& lines)
{
    return {QString::fromStdString(lines.re), QString::fromStdString(lines.im)};
}

ProbedOrbit Probed(const PixelOrbit& orbit)
{
    ProbedOrbit probed;
    probed.drawing.pixel = QPointF(orbit.pixel.x, orbit.pixel.y);
    probed.drawing.path.reserve(orbit.path.size());
    for (const PixelPosition& p : orbit.path)
        probed.drawing.path.emplace_back(p.x, p.y);
    for (const std::string& line : orbit.outcome)
        probed.drawing.outcome.push_back(QString::fromStdString(line));
    if (orbit.fault != FloatFault::None) {
        // The fault is raised and caught at once to turn it into an exception object that can
        // travel with the drawing; ToggleOrbitHere throws it again after painting.
        try {
            RaiseFloatFault(orbit.fault);
        } catch (...) {
            probed.fault = std::current_exception();
        }
    }
    return probed;
}

PointProbe* InstallPointProbe(QWidget& window, std::vector<ProbedPicture> pictures)
{
    // The window owns the probe as its QObject parent and deletes it; the pointer returned is
    // valid no longer than the window.
    return new PointProbe(window, std::move(pictures));
}

void TogglePointerPoint(PointProbe& probe)
{
    probe.TogglePoint();
}

void ToggleOrbit(PointProbe& probe)
{
    probe.ToggleOrbitHere();
}

void RemoveOrbit(PointProbe& probe)
{
    probe.Remove();
}
