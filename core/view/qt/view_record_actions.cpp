/*
 * Connects the window's key and drop handlers to the view record's text and PNG forms. Copying
 * writes the shown record to the clipboard; pasting and dropping read a record and pass it to the
 * window's show callback.
 */
#include "core/view/qt/view_record_actions.h"

#include <QFile>

#include "core/view/view_record_files.h"
#include "platform/qt/view_actions.h"

void InstallViewRecordActions(QWidget& window, ViewRecordActions actions)
{
    // Two handlers below each keep a copy of this callback. Each reads its record first, so a read
    // that throws never reaches it.
    auto show = std::move(actions.show);
    InstallViewActions(window, {std::move(actions.back), std::move(actions.forward),
                                [shown = std::move(actions.shown)] {
                                    // With no record to copy, the clipboard keeps its content.
                                    if (const std::optional<ViewRecord> record = shown())
                                        CopyViewRecord(*record);
                                },
                                [show] { show(PastedViewRecord()); },
                                [show](const QString& fileName) { show(DroppedViewRecord(fileName)); }});
}

void CopyViewRecord(const ViewRecord& record)
{
    SetClipboardText(WriteViewRecord(record));
}

ViewRecord PastedViewRecord()
{
    return ReadViewRecord(ClipboardText());
}

ViewRecord DroppedViewRecord(const QString& fileName)
{
    return LoadViewRecordFromPng(QFile::encodeName(fileName).toStdString());
}
