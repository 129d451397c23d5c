// The exception type that errors reaching a caller are thrown as, its kinds,
// the message formatting they share, and where an exception goes that is
// caught at the edge of the system's code.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::wstring Message);
    const std::wstring& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    std::wstring FMessage;
    std::string FWhat;  // UTF-8 copy for std::exception users (doctest prints it)
};

// A resource of the program's own module is missing.
class EResNotFound : public Exception { using Exception::Exception; };
// Text that should hold a number does not.
class EConvertError : public Exception { using Exception::Exception; };
// A list index out of range, or a duplicate key where keys must be unique.
class EListError : public Exception { using Exception::Exception; };
// A published property missing or of another kind.
class EPropertyError : public Exception { using Exception::Exception; };
// A registry value that cannot be read as asked.
class ERegistryException : public Exception { using Exception::Exception; };
// An operation the object's state does not allow (a control without a parent window).
class EInvalidOperation : public Exception { using Exception::Exception; };
// A stored form description that cannot be read: bad syntax, an unknown property.
class EReadError : public Exception { using Exception::Exception; };
// A stored form description names a class that nobody registered.
class EClassNotFound : public Exception { using Exception::Exception; };
// The system refused a window, a GDI object or a fixed pool ran dry.
class EOutOfResources : public Exception { using Exception::Exception; };

// printf-style formatting into a wide string ("%s" takes a const wchar_t*).
std::wstring Format(const wchar_t* Fmt, ...);

class TObject;

// A window procedure, a timer or any other callback of the system must not
// let an exception unwind into the system's code that called it: it catches
// everything and hands it on here. The application object installs the
// handler (Forms.h: TApplication::HandleException) when it is made; none
// installed, the exception is dropped.
using TExceptionHandler = void (*)(TObject* Sender, std::exception_ptr E);
// Returns the handler it replaces.
TExceptionHandler SetExceptionHandler(TExceptionHandler Handler);
void HandleCallbackException(TObject* Sender, std::exception_ptr E);
