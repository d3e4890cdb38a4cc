#pragma once

#include <QString>
#include <exception>
#include <string>

// The error of a catalogue or settings operation. It carries the exact message
// text that handlers log, starting with the module and function name.
class OmbrixError : public std::exception {
public:
    explicit OmbrixError(const QString& message);

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};
