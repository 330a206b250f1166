#include "platform/qt/view_actions.h"

#include <optional>

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

#include "platform/qt/application.h"

namespace {

// The one local file a drag carries, if that is all it carries.
std::optional<QString> DraggedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // Two files at once, or a web address, give no value, so a drop of them opens nothing.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    return urls.front().toLocalFile();
}

// Takes a drag as a copy, whatever the source proposes: the window only
// reads the file, and a source that is told "moved" may delete its file
// (a file manager dragging with Shift proposes a move). A drag that offers
// no copy at all is refused. Whether it was taken.
bool AcceptAsCopy(QDropEvent& event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

// Takes the drags and drops that reach the window itself: those over its
// picture and buttons, which take no drops of their own.
class FileDrop : public QObject {
public:
    FileDrop(QWidget& window, std::function<void(const QString&)> open) : QObject(&window), open_(std::move(open))
    {
        window.setAcceptDrops(true);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DraggedFile(drag->mimeData()))
                AcceptAsCopy(*drag);
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<QString> file = DraggedFile(drop->mimeData());
            if (file && AcceptAsCopy(*drop))
                RunHandler([this, &file] { open_(*file); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const QString&)> open_;
};

void AddKey(QWidget& window, QKeyCombination key, std::function<void()> action)
{
    // Tested before the shortcut is made, so an empty callback does not occupy its key.
    if (!action)
        return;
    auto* shortcut = new QShortcut(QKeySequence(key), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [action = std::move(action)] { RunHandler([&action] { action(); }); });
}

} // namespace

void InstallViewActions(QWidget& window, ViewActions actions)
{
    AddKey(window, Qt::ALT | Qt::Key_Left, std::move(actions.back));
    AddKey(window, Qt::ALT | Qt::Key_Right, std::move(actions.forward));
    AddKey(window, Qt::CTRL | Qt::SHIFT | Qt::Key_C, std::move(actions.copy));
    AddKey(window, Qt::CTRL | Qt::SHIFT | Qt::Key_V, std::move(actions.paste));
    if (actions.openFile)
        new FileDrop(window, std::move(actions.openFile));
}

std::string ClipboardText()
{
    return QGuiApplication::clipboard()->text().toStdString();
}

void SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}
