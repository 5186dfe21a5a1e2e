/*
 * Turns the exception in flight into text and routes error messages to a sink: the newest live
 * scope's sink, else the global sink, else stderr stamped with the local time.
 */
#include "platform/core/Errors.h"

#include <QDateTime>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

EBrondalo::EBrondalo(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

QString CurrentErrorMessage()
{
    try {
        // Rethrows the exception being handled so its type can be matched; without an active
        // exception, this would call std::terminate.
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

struct TScopedSink {
    const TErrorLogScope* Scope;
    TErrorLog Log;
};

std::vector<TScopedSink>& ScopedSinks()
{
    static std::vector<TScopedSink> sinks;
    return sinks;
}

const TErrorLog& CurrentSink()
{
    const std::vector<TScopedSink>& scoped = ScopedSinks();
    // Scopes are pushed in construction order, so the last entry is the newest one still alive.
    return scoped.empty() ? Sink() : scoped.back().Log;
}

} // namespace

void LogError(const QString& message)
{
    // A sink that fails must not turn one error into the end of the program.
    try {
        // A copy: the sink may end its own scope.
        if (const TErrorLog sink = CurrentSink()) {
            sink(message);
            return;
        }
    } catch (...) {
    }
    LogToStderr(message);
}

TErrorLog SetErrorLog(TErrorLog sink)
{
    // Hands back the previous sink so that the caller can restore it later.
    return std::exchange(Sink(), std::move(sink));
}

TErrorLogScope::TErrorLogScope(TErrorLog sink)
{
    ScopedSinks().push_back({this, std::move(sink)});
}

TErrorLogScope::~TErrorLogScope()
{
    std::vector<TScopedSink>& sinks = ScopedSinks();
    // Entries are removed by identity rather than popped, so a scope that is not the newest can
    // end without disturbing the others.
    std::erase_if(sinks, [this](const TScopedSink& entry) { return entry.Scope == this; });
}
