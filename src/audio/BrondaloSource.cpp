#include "audio/BrondaloSource.h"

void TBrondaloSourceDeleter::operator()(TBrondaloSource* source) const noexcept
{
    if (!source) return;
    try {
        source->Stop();
    } catch (...) {
        // A source that cannot stop is released all the same.
    }
    delete source;
}
