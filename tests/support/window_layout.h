// Layout checks for the window tests (Qt Test): what a user would notice
// about a window's design, rather than its coordinates one by one. Every
// visible control lies inside the window, no two visible controls overlap,
// every caption fits its control, and no visible control is missing from the
// test's list. Each check returns an empty string when it passes and
// otherwise says what is wrong, for QVERIFY2.
#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <vector>

namespace window_layout {

// A control of the window under the name the test reports it by.
struct Control {
    QString name;
    const QWidget* widget;
};
using Controls = std::vector<Control>;

inline Controls VisibleOnly(const Controls& controls)
{
    Controls visible;
    for (const Control& c : controls)
        if (!c.widget->isHidden())
            visible.push_back(c);
    return visible;
}

// Every visible control inside the window's client area, and no two of them
// sharing a pixel. Hidden controls may lie anywhere.
inline QString PlacementFaults(const QWidget& window, const Controls& controls)
{
    QString faults;
    const Controls visible = VisibleOnly(controls);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const QRect here = visible[i].widget->geometry();
        if (!window.rect().contains(here))
            faults += visible[i].name + " reaches outside the window; ";
        for (std::size_t j = i + 1; j < visible.size(); ++j)
            if (here.intersects(visible[j].widget->geometry()))
                faults += visible[i].name + " overlaps " + visible[j].name + "; ";
    }
    return faults;
}

// The visible controls placed directly in the window that the list leaves
// out (a stray or doubled control).
inline QString UnlistedControls(const QWidget& window, const Controls& controls)
{
    QString faults;
    for (const QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || child->isWindow())
            continue;
        bool listed = false;
        for (const Control& c : controls)
            listed = listed || c.widget == child;
        if (!listed)
            faults += QString("an unlisted ") + child->metaObject()->className() + "; ";
    }
    return faults;
}

// The text a control shows, without the '&' that marks an accelerator.
inline QString ShownText(const QWidget* control)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        text = edit->text();
    return text.remove(QRegularExpression("&(?!&)"));
}

// Every visible control at least as wide as the text it shows.
inline QString TextFaults(const Controls& controls)
{
    QString faults;
    for (const Control& c : VisibleOnly(controls)) {
        const QString text = ShownText(c.widget);
        if (!text.isEmpty() && c.widget->width() < c.widget->fontMetrics().horizontalAdvance(text))
            faults += c.name + " is too small for \"" + text + "\"; ";
    }
    return faults;
}

} // namespace window_layout
