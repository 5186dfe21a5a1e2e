#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

// The receiving end of posted messages: what a hidden message window is to
// the components that post to themselves. A foreign thread never holds a
// pointer to a target; it posts to the target's id, which is looked up under
// a lock, so a target destroyed on the main thread cannot be reached.
// Messages arrive on the target's thread in the order they were posted;
// nothing arrives after the target is destroyed, and delivery touches
// nothing after the handler returns (a handler may destroy its own target).
using TMessageTargetId = std::uint64_t;

class TMessageTarget : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(unsigned message, std::intptr_t wParam, std::intptr_t lParam)>;

    explicit TMessageTarget(Handler handler, QObject* parent = nullptr);
    ~TMessageTarget() override;

    TMessageTargetId Id() const { return FId; }

    // Thread-safe. False when no target has that id (any more).
    static bool Post(TMessageTargetId target, unsigned message, std::intptr_t wParam = 0,
                     std::intptr_t lParam = 0);

protected:
    bool event(QEvent* event) override;

private:
    TMessageTargetId FId;
    Handler FHandler;
};
