// The picture-save dialog: a file-save dialog with a bitmap filter that starts
// with the name chosen last in it; on request it offers PNG files as well.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

class QWidget;

// The file format the user asked for.
enum class SavedFormat : std::uint8_t { Bmp, Png };

// The dialog's filters: "Bitmaps (*.bmp)", "PNG-Bilder (*.png)" (where PNG
// is offered), "Alle Dateien (*)".
enum class SaveFilter : std::uint8_t { Bitmaps, Png, AllFiles };

class SavePictureDialog {
public:
    // Without `offerPng` the filters are "Bitmaps (*.bmp)" and "Alle Dateien
    // (*)"; with it "Bitmaps (*.bmp)", "PNG-Bilder (*.png)", "Alle Dateien (*)",
    // the bitmap filter selected at first.
    explicit SavePictureDialog(QWidget* parent, bool offerPng = false) : parent_(parent), offerPng_(offerPng) {}
    // Opens the dialog; true when the user confirmed a name. The dialog
    // starts with the name and the filter chosen last. A name without a '.'
    // in its last part gets the selected filter's extension appended, ".bmp"
    // or ".png" (before the dialog asks whether to replace an existing
    // file); with "Alle Dateien" it stays as typed, as does every name with
    // an extension.
    bool Execute();
    // The name confirmed last, as chosen (empty before the first).
    QString FileName() const { return fileName_; }
    // Png when the dialog offers PNG and the user selected the PNG filter or
    // confirmed a name that ends in ".png" in any case; Bmp otherwise (always
    // in a dialog without PNG). Meaningful after Execute returned true.
    SavedFormat Format() const;

private:
    QWidget* parent_;
    bool offerPng_;
    SaveFilter filter_ = SaveFilter::Bitmaps; // the filter selected at the last confirmation
    QString fileName_;
};

// What a dialog asks: the name to start with, whether PNG is offered and
// the filter chosen last (it starts selected).
struct SaveDialogRequest {
    QString startName;
    bool offerPng = false;
    SaveFilter filter = SaveFilter::Bitmaps;
};

// What the user confirmed: the file name as the dialog returns it and the
// filter selected.
struct SaveDialogChoice {
    QString fileName;
    SaveFilter filter = SaveFilter::Bitmaps;
};

// What actually asks for the name; no value when the user cancels. Tests
// replace it; an empty function restores the real dialog.
using SaveChoiceFunction = std::function<std::optional<SaveDialogChoice>(QWidget* parent, const SaveDialogRequest& request)>;
void SetSaveChoiceFunction(SaveChoiceFunction function);

// The same for tests that need only the name: the answer counts as chosen
// with the bitmap filter selected (so only a ".png" name makes it PNG, and
// a name without an extension gets ".bmp").
using SaveDialogFunction = std::function<std::optional<QString>(QWidget* parent, const QString& startName)>;
void SetSaveDialogFunction(SaveDialogFunction function);
