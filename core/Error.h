// The one error type that operations raise. It carries the Romanian message the
// user will read; the window that started the action catches it and shows it.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace corvalis {

class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

} // namespace corvalis
