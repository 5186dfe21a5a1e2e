/*
 * Supplies a placeholder joystick type whose every operation throws "Abstract Error".
 * JoystickInterfaceClass points at it until an implementation's start-up replaces it.
 */
#include "input/JoystickInterface.h"

#include "platform/core/Errors.h"

namespace {

class TAbstractJoystickInterfaceType final : public TJoystickInterfaceType {
public:
    int GetDeviceCount() const override { throw AbstractError(); }
    QString GetDeviceName(int) const override { throw AbstractError(); }
    QUuid GetDeviceGUID(int) const override { throw AbstractError(); }
    TAbstractJoystickInterface* Create(QObject*, const QUuid&) const override { throw AbstractError(); }

private:
    static EBrondalo AbstractError() { return EBrondalo(QStringLiteral("Abstract Error")); }
};

const TAbstractJoystickInterfaceType AbstractJoystickInterfaceType;

}  // namespace

// Never null, so callers get an error rather than a crash before start-up.
TJoystickInterfaceClass JoystickInterfaceClass = &AbstractJoystickInterfaceType;

TAbstractJoystickInterface::TAbstractJoystickInterface(QObject* owner, const QUuid& guid)
    : QObject(owner), FDeviceGUID(guid)
{
}
