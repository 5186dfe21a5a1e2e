#include "platform/Errors.h"

EBrondalo::EBrondalo(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}
