/*
 * Holds the system exception and the error log. CurrentErrorMessage reads the text of the
 * exception being handled. LogError passes a message to the sink set by SetErrorLog, or to stderr
 * with a timestamp when no sink is set or the sink throws.
 */
#include "platform/Errors.h"

#include <QDateTime>

#include <cstdio>
#include <exception>
#include <utility>

EBrondalo::EBrondalo(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

QString CurrentErrorMessage()
{
    try {
        // Rethrows the active exception to tell its kind, so this must be called inside a catch
        // block; with none active, std::terminate is called.
        throw;
    } catch (const EBrondalo& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {

void LogToStderr(const QString& message)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + u' ' + message + u'\n';
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

TErrorLog& Sink()
{
    static TErrorLog sink;
    return sink;
}

} // namespace

void LogError(const QString& message)
{
    // A sink that fails must not turn one error into the end of the program.
    try {
        if (const TErrorLog& sink = Sink()) {
            sink(message);
            return;
        }
    } catch (...) {
    }
    LogToStderr(message);
}

TErrorLog SetErrorLog(TErrorLog sink)
{
    return std::exchange(Sink(), std::move(sink));
}
