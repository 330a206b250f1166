// Error classes of the run-time platform the programs are written against.
// Every failure the programs can meet is one of these; the message texts are
// the platform's German ones and are shown to the user unchanged (apart from
// the full stop the error box adds).
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// Floating-point faults raised instead of producing an infinity or a NaN.
class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Ungültige Gleitkommaoperation") {}
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Gleitkommadivision durch Null") {}
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Gleitkommaüberlauf") {}
};

// A text that is not a number under the locale's rules.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError NotAFloat(const std::string& text);
};

// File and stream failures; %s in the messages is the file name as passed.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName);
};
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName);
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream-Read-Fehler") {}
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream-Write-Fehler") {}
};

// A picture file that is not a bitmap the reader understands.
class EInvalidGraphic : public Exception {
public:
    EInvalidGraphic() : Exception("Bitmap ist ungültig") {}
};

// Memory ran out. The standard library reports it as std::bad_alloc, whose
// own text is not the platform's: ErrorMessage gives this one for it.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Zu wenig Arbeitsspeicher") {}
};

// The message of an error that ends a handler, as the platform words it:
// the platform's message for its own errors, EOutOfMemory's for memory that
// ran out, the error's own text for anything else.
std::string ErrorMessage(const std::exception& error);

// Text of the error box: the message, with a full stop appended when its
// last character sorts after '.' (as letters and digits do).
std::string ErrorBoxText(const std::string& message);

// Title of the error box: the program file's name without folder and without
// everything from its first '.' on; first letter unchanged, the rest lower case.
std::string ErrorBoxTitle(const std::string& programPath);
