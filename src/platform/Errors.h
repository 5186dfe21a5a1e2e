#pragma once

#include <QString>
#include <stdexcept>

// The one exception class of the system: a failure that carries the text the
// operator sees. The text is kept as a QString so that translated messages
// reach the message box unchanged; what() gives the same text in UTF-8.
class EBrondalo : public std::runtime_error {
public:
    explicit EBrondalo(const QString& message);

    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
