#pragma once
// Base exception of the platform layer: carries a user-readable message.
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }

    QString Message;

private:
    QByteArray utf8_;
};
