#pragma once

#include <QString>
#include <functional>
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

// The message of the exception being handled; only inside a catch block.
QString CurrentErrorMessage();

// The application-wide error sink. Dispatchers of posted messages, timers
// and source events hand it what a handler raised, so that no exception ends
// the program from an event. Without a sink of the program's own the text
// goes to stderr with the local time.
using TErrorLog = std::function<void(const QString& message)>;
void LogError(const QString& message);
// Replaces the sink; an empty function restores the stderr sink. Returns the
// sink it replaced. Main thread only.
TErrorLog SetErrorLog(TErrorLog sink);

// Installs sink for the life of the object, above what is installed: a
// window routes errors to its error box while it is open. Scopes may end in
// any order; the newest one still alive takes the messages.
class TErrorLogScope {
public:
    explicit TErrorLogScope(TErrorLog sink);
    ~TErrorLogScope();
    TErrorLogScope(const TErrorLogScope&) = delete;
    TErrorLogScope& operator=(const TErrorLogScope&) = delete;
};

// Runs handler and logs what it raises; returns whether it ran to its end.
template <typename Handler>
bool RunLogged(Handler&& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (...) {
        LogError(CurrentErrorMessage());
        return false;
    }
}
