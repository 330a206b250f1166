// A masked edit: a one-line field whose text has a fixed number of positions,
// each either a fixed character or a place for one character of a given kind.
//
// Masks are written as "<positions>;<keep literals>;<blank character>", e.g.
// "#0,0000;1;_". Position characters:
//   '0'  a digit, required
//   '9'  a digit, may stay empty
//   '#'  a digit, "+", "-" or a blank, may stay empty
//   '\'  the next character is a fixed character
//   anything else is a fixed character.
// On screen an empty position shows the blank character; in Text() it reads as
// a blank, and the fixed characters are part of the text.
//
// Typing overwrites the position at the cursor and moves past fixed
// characters; Backspace and Delete empty positions. Leaving a changed field
// while a required position is empty is refused: a beep, the focus goes back
// with the cursor at the first empty required position, and the error box
// reports it. Esc undoes the changes made since the field got the focus or its
// text was last set.
#pragma once

#include <QLineEdit>
#include <QString>
#include <vector>

// The error box text for a refused leave.
inline constexpr const char* kMaskEditErrorText =
    "Ungültiger Eingabewert. Benutzen Sie die ESC-Taste, um die Änderungen rückgängig zu machen.";

class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    MaskEdit(const QString& editMask, QWidget* parent = nullptr);

    // The text: one character per position, fixed characters included, empty
    // positions as blanks.
    QString Text() const;
    // Puts a text into the positions (a shorter text is aligned to the right,
    // so " 0,0000" and "0,0000" fill the field alike); characters a position
    // does not take leave it empty. Clears the changed state; Esc returns here.
    void SetText(const QString& text);
    // The text as shown, empty positions as the blank character.
    QString EditText() const { return displayText(); }

    // Changed by the user since the text was last set.
    bool Modified() const { return modified_; }
    // The first required position that is empty, or -1.
    int FirstEmptyRequiredPosition() const;
    int PositionCount() const { return static_cast<int>(slots_.size()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    enum class Slot { Fixed, RequiredDigit, OptionalDigit, DigitSignOrBlank };

    bool Takes(Slot slot, QChar c) const;
    bool IsFixed(int position) const { return slots_[position] == Slot::Fixed; }
    void Show(int cursor);
    void TypeCharacter(QChar c);
    void EmptyRange(int from, int to);
    void EmptyBefore();
    void EmptyAt();
    void Paste();
    void Undo();
    // A focus change within the window, not one of the window as a whole.
    static bool MovesWithinWindow(const QFocusEvent* event);
    bool LeaveIsChecked(const QFocusEvent* event) const;
    void RefuseLeave(Qt::FocusReason reason);

    std::vector<Slot> slots_;
    QString content_;   // one character per position; empty positions hold blank_
    QChar blank_ = QLatin1Char('_');
    bool keepFixed_ = true; // fixed characters are part of Text()
    QString undoContent_;
    bool modified_ = false;
    bool refusing_ = false;
};
