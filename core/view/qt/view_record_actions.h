// The view record's keys and drops, the same in every window that shows
// views (the keys themselves: platform/qt/view_actions.h): Ctrl+Shift+C puts
// the record of what the window shows on the clipboard as text; Ctrl+Shift+V
// and a PNG file dropped onto the window show the record they hold. A record
// is read whole before anything changes, so a bad text or file changes
// nothing; why it cannot be read goes to the error box.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "core/view/view_record.h"

class QWidget;

struct ViewRecordActions {
    std::function<void()> back;                          // Alt+Left
    std::function<void()> forward;                       // Alt+Right
    std::function<std::optional<ViewRecord>()> shown;    // none: nothing to copy yet
    std::function<void(const ViewRecord& record)> show;  // all or nothing
};

void InstallViewRecordActions(QWidget& window, ViewRecordActions actions);

// The record as text on the clipboard.
void CopyViewRecord(const ViewRecord& record);
// The record of the clipboard's text; throws EViewRecordError for a text
// that is none.
ViewRecord PastedViewRecord();
// The record a PNG file carries; throws as LoadViewRecordFromPng does.
ViewRecord DroppedViewRecord(const QString& fileName);
