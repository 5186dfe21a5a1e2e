#include "platform/core/MessageTarget.h"

#include "platform/core/Errors.h"

#include <QCoreApplication>
#include <QEvent>

#include <mutex>
#include <unordered_map>

namespace {

// Every live target by its id. Posting looks the target up and hands the
// event to Qt while holding the lock; a target leaves the table under the
// same lock before it is destroyed, so a foreign thread can never post to a
// half-destroyed object. Ids come from a 64-bit counter and are never reused,
// so an id kept after its target died cannot reach a newer target.
struct TTargetTable {
    std::mutex Lock;
    std::unordered_map<TMessageTargetId, TMessageTarget*> Targets;
    TMessageTargetId LastId = 0;
};

TTargetTable& Table()
{
    static TTargetTable table;
    return table;
}

QEvent::Type MessageEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class TMessageEvent : public QEvent {
public:
    TMessageEvent(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(MessageEventType()), Message(message), WParam(wParam), LParam(lParam)
    {
    }

    const unsigned Message;
    const std::intptr_t WParam;
    const std::intptr_t LParam;
};

}  // namespace

TMessageTarget::TMessageTarget(Handler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler))
{
    TTargetTable& table = Table();
    const std::lock_guard lock(table.Lock);
    FId = ++table.LastId;
    table.Targets.emplace(FId, this);
}

TMessageTarget::~TMessageTarget()
{
    // Events already queued are discarded by QObject's destructor.
    TTargetTable& table = Table();
    const std::lock_guard lock(table.Lock);
    table.Targets.erase(FId);
}

bool TMessageTarget::Post(TMessageTargetId target, unsigned message, std::intptr_t wParam,
                          std::intptr_t lParam)
{
    TTargetTable& table = Table();
    const std::lock_guard lock(table.Lock);
    const auto found = table.Targets.find(target);
    if (found == table.Targets.end()) return false;
    QCoreApplication::postEvent(found->second, new TMessageEvent(message, wParam, lParam));
    return true;
}

bool TMessageTarget::event(QEvent* event)
{
    if (event->type() != MessageEventType()) return QObject::event(event);
    const auto* posted = static_cast<const TMessageEvent*>(event);
    // The handler may destroy this target, and with it FHandler: run a copy,
    // and touch no member once it has returned.
    const Handler handler = FHandler;
    if (handler) RunLogged([&] { handler(posted->Message, posted->WParam, posted->LParam); });
    return true;
}
