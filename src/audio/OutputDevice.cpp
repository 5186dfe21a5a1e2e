#include "audio/OutputDevice.h"

#include "platform/core/Errors.h"
#include "platform/text/RegExpr.h"
#include "platform/text/TextUtils.h"

namespace {

constexpr std::int32_t DefaultSampleRate = 44100;

}  // namespace

QString TOutputDevice::GetText() const
{
    return InterfaceName + QStringLiteral("::\"") + DeviceID + QStringLiteral("\"::\"") + DeviceName +
           QStringLiteral("\"::") + IntToStr(Channel) + QStringLiteral("::") + IntToStr(SampleRate);
}

void TOutputDevice::SetText(const QString& text)
{
    // Greedy groups: a device name holding `"::"` gives part of itself to the
    // device number, as texts written so far have always been read.
    TRegExpr form(QStringLiteral(R"re(^(\S+)::"(.*)"::"(.*)"::(\d+)(::(\d+))?$)re"));
    // A final line break is as foreign to the form as any other trailing text.
    form.SetModifierDollarEndOnly(true);
    if (!form.Exec(text))
        throw EBrondalo(QStringLiteral("Invalid OutputDevice Text format"));

    // Both numbers are converted before any field changes, so that a number
    // out of range leaves the device as it was instead of half replaced.
    const std::int32_t channel = StrToInt(form.Match(4));
    const QString rateText = form.Match(6);
    const std::int32_t sampleRate = rateText.isEmpty() ? DefaultSampleRate : StrToInt(rateText);

    InterfaceName = form.Match(1);
    DeviceID = form.Match(2);
    DeviceName = form.Match(3);
    Channel = channel;
    SampleRate = sampleRate;
}
