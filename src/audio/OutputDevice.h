#pragma once

#include <QString>
#include <cstdint>

// One audio output: which interface, which of its devices, which speaker
// pair and which sample rate, with its one-line text form
//   InterfaceName::"DeviceID"::"DeviceName"::Channel::SampleRate
// in which the last field with its colons is optional (44100 when absent).
class TOutputDevice {
public:
    QString InterfaceName;
    QString DeviceID;  // decimal text; converted only where a number is needed
    QString DeviceName;
    std::int32_t Channel = 0;  // 0 default output, 1..5 speaker pairs
    std::int32_t SampleRate = 0;

    QString GetText() const;
    // Replaces all five fields, or none: a text that does not have the form
    // raises "Invalid OutputDevice Text format", a number beyond 32 bits the
    // integer conversion error.
    void SetText(const QString& text);
};
