#pragma once

#include "platform/bass/BassBackend.h"

#include <string>
#include <vector>

// One entry of ALSA's device name hints.
struct TAlsaHint {
    std::string Name;
    std::string Description;  // often two lines
    std::string Direction;    // "Input", "Output", or empty for both
};

// One playback PCM device of a sound card.
struct TAlsaCardPcm {
    std::string CardId;  // the card's id string, stable where its index is not
    std::string CardName;
    int Device = 0;
    std::string PcmName;
};

// A description on one line: its lines trimmed and joined with " - ".
std::string OneLine(const std::string& text);

// The output devices in their stable order: ALSA's "default" first, named
// by its hint where it has one; the cards' playback PCMs by card id and
// device number (played through the plug layer, probed on the hardware
// device); then the other named PCMs of the configuration by name. Left out
// are "null", the defaults' duplicates ("default", "sysdefault"), input-only
// PCMs, hints of card PCMs (each card PCM is listed once, from the card
// itself) and repeated names. Card PCMs sharing a name get their card id
// appended, so that two equal cards can be told apart.
std::vector<TBassDeviceEntry> ArrangeAlsaDevices(const std::vector<TAlsaHint>& hints,
                                                 std::vector<TAlsaCardPcm> cardPcms);

// The speakers a PCM offers: the most channels of its channel maps where it
// has any, else the most channels its hardware parameters allow. A plug-in
// PCM that allows more than the speakers any channel choice can reach
// converts whatever it gets (a sound server may claim thousands) and counts
// as stereo. At most 10, and rounded down to an even number from 2 on.
// channelMapMaximum 0 means no channel maps, hardwareMaximum 0 unknown.
int SpeakersFromCapabilities(unsigned channelMapMaximum, unsigned hardwareMaximum, bool isHardware);

// The devices of ALSA's configuration and sound cards. Creating it silences
// alsa-lib's own error printing: failures reach callers as error codes.
class TAlsaBackend final : public IBassBackend {
public:
    TAlsaBackend();

    std::vector<TBassDeviceEntry> EnumerateDevices() override;
    TBassProbeResult ProbeDevice(const TBassDeviceEntry& device) override;
    // Plays through the entry's playback PCM (the plug layer for cards) in
    // float, or in 16-bit where a PCM takes no float, with a buffer of three
    // periods of 10 ms; the rate is asked for exactly.
    std::unique_ptr<IBassOutput> OpenOutput(const TBassDeviceEntry& device, std::uint32_t rate, int channels,
                                            int& error) override;
};
