#pragma once

#include "platform/bass/BassBackend.h"
#include "platform/bass/DeviceMixer.h"

#include <memory>
#include <mutex>
#include <vector>

// What device 0 plays: the frames its silent device consumes are mixed and
// count as heard at once. A capture may look at them, for tests.
class TSilentOutput {
public:
    explicit TSilentOutput(std::shared_ptr<TDeviceMixer> mixer) : FMixer(std::move(mixer)) {}

    // In the silent device's clock context; returns whether a stream still
    // plays or slides.
    bool Consume(std::int64_t frames);
    void SetCapture(TBassCapture capture);

private:
    const std::shared_ptr<TDeviceMixer> FMixer;
    std::vector<float> FBlock;
    std::mutex FCaptureLock;
    std::shared_ptr<const TBassCapture> FCapture;
};
