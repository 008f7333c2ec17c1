#pragma once
// The program's errors. Every handler runs inside the general error report (platform/ErrorReport.h),
// which shows an escaped error's text in a message box and goes back to the event loop, so these are the
// only way a failure reaches the player. Plain C++ on purpose: the settings and picture code throw them too.

#include <stdexcept>
#include <string>

namespace pictile {

// Base of everything the general error report shows by its own text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file is not a picture of the kind its extension names (or the extension is unknown). The Open command
// answers it with "Unsupported File."; nothing else catches it.
class InvalidGraphic : public Error {
public:
    using Error::Error;
};

// A valid picture that cannot become a bitmap (icons, metafiles).
class ConversionError : public Error {
public:
    using Error::Error;
};

// The settings file refused a write.
class IniWriteError : public Error {
public:
    using Error::Error;
};

} // namespace pictile
