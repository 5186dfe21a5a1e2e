// Runs an event list on the system clock and a real timer, as the program
// does, and prints each event it runs with the local time and UTC offset
// of the run, until the clock reaches a given moment. The tests start it
// under faketime to follow a real process through a change of the clock.
//
// Usage: event_clock_run UNTIL NAME HOUR MINUTE SECOND [NAME HOUR MINUTE SECOND]...
// UNTIL is in milliseconds since 1970 (UTC); HOUR, MINUTE and SECOND are
// byte-set texts; the events match every day.
#include "events/EventList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

class TPrintingClient final : public IEventListClient {
public:
    void EventListChanged(TEventList*) override {}
    void ExecuteEvent(TEventList*, TEventListItem* item) override
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString shown = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
        std::printf("%s %s\n", qPrintable(item->Description), qPrintable(shown));
        std::fflush(stdout);
    }
};

std::unique_ptr<TEventListItem> NewEvent(char** fields)
{
    auto event = std::make_unique<TEventListItem>();
    event->Description = QString::fromLocal8Bit(fields[0]);
    event->Month.SetText(QStringLiteral("1-12"));
    event->Day.SetText(QStringLiteral("1-31"));
    event->Weekday.SetText(QStringLiteral("1-7"));
    event->Hour.SetText(QString::fromLocal8Bit(fields[1]));
    event->Minute.SetText(QString::fromLocal8Bit(fields[2]));
    event->Second.SetText(QString::fromLocal8Bit(fields[3]));
    event->Changed();
    return event;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: %s UNTIL NAME HOUR MINUTE SECOND...\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    TEventList list;
    TPrintingClient client;
    list.Clients.Add(&client);
    for (int i = 2; i < argc; i += 4)
        list.Add(NewEvent(argv + i));

    const qint64 until = QByteArray(argv[1]).toLongLong();
    const std::chrono::milliseconds left(std::max<qint64>(0, until - QDateTime::currentMSecsSinceEpoch()));
    QTimer::singleShot(left, &application, &QCoreApplication::quit);
    return application.exec();
}
