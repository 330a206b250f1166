/*
 * Checks what the user reads when an error is reported: the message each exception carries, the
 * text a handler takes from any standard exception, and the box's text and title. The expected
 * strings are German and compared whole, so a changed wording fails here.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/errors.h"

TEST(ErrorBox, TextGetsAFullStopAfterLettersAndDigits)
{
    const struct {
        std::string message, text;
    } cases[] = {
        {"Gleitkommaüberlauf", "Gleitkommaüberlauf."},
        {"Datei 00.bmp kann nicht geöffnet werden", "Datei 00.bmp kann nicht geöffnet werden."},
        {"'abc' ist kein gültiger Gleitkommawert", "'abc' ist kein gültiger Gleitkommawert."},
        {"Ende.", "Ende."},
        {"Frage?", "Frage?."}, // '?' sorts after '.'
        {"Klammer)", "Klammer)"}, // ')' sorts before '.'
        {"Wert 7", "Wert 7."},
        {"", ""},
    };
    // The last character decides: '7' (0x37) sorts after '.' (0x2E) and gains a stop, '.' itself
    // does not. An empty message has no last character and stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

TEST(ErrorBox, TitleIsTheProgramNameUpToItsFirstDot)
{
    EXPECT_EQ(ErrorBoxTitle("/usr/local/bin/escape_explorer"), "escape_explorer");
    // The folder goes first, then the rest from the first dot; the first letter keeps its case and
    // the others become lower case.
    EXPECT_EQ(ErrorBoxTitle("/opt/Euler_Plot_A.Bin.exe"), "Euler_plot_a");
    EXPECT_EQ(ErrorBoxTitle("NEWTON"), "Newton");
    // The dots in the folder part do not cut the title.
    EXPECT_EQ(ErrorBoxTitle("./x.y/prog.v2"), "prog");
}

TEST(Errors, MessagesAreThePlatformTexts)
{
    // Each temporary lives until its statement ends, so the pointer from what() is still valid
    // while compared.
    EXPECT_STREQ(EInvalidOp().what(), "Ungültige Gleitkommaoperation");
    EXPECT_STREQ(EZeroDivide().what(), "Gleitkommadivision durch Null");
    EXPECT_STREQ(EOverflow().what(), "Gleitkommaüberlauf");
    EXPECT_STREQ(EConvertError::NotAFloat("abc").what(), "'abc' ist kein gültiger Gleitkommawert");
    EXPECT_STREQ(EFOpenError("00.bmp").what(), "Datei 00.bmp kann nicht geöffnet werden");
    EXPECT_STREQ(EFCreateError("FileName.bmp").what(), "Datei FileName.bmp kann nicht erstellt werden");
    EXPECT_STREQ(EReadError().what(), "Stream-Read-Fehler");
    EXPECT_STREQ(EWriteError().what(), "Stream-Write-Fehler");
    EXPECT_STREQ(EInvalidGraphic().what(), "Bitmap ist ungültig");
    EXPECT_STREQ(EOutOfMemory().what(), "Zu wenig Arbeitsspeicher");
}

// What a handler's error box says: the standard library's out-of-memory
// errors get the platform's text, everything else keeps its own.
TEST(Errors, HandlerMessagesAreThePlatformTexts)
{
    EXPECT_EQ(ErrorMessage(std::bad_alloc()), "Zu wenig Arbeitsspeicher");
    // Derived from std::bad_alloc, so it shares that text.
    EXPECT_EQ(ErrorMessage(std::bad_array_new_length()), "Zu wenig Arbeitsspeicher");
    EXPECT_EQ(ErrorMessage(EOverflow()), "Gleitkommaüberlauf");
    EXPECT_EQ(ErrorMessage(EFCreateError("x.bmp")), "Datei x.bmp kann nicht erstellt werden");
    EXPECT_EQ(ErrorMessage(std::runtime_error("anything else")), "anything else");
}
