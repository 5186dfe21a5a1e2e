#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The tests' paced card (alsaplugin/), which the tests and the benchmarks
// declare in an ALSA configuration of their own.

// The configuration of a PCM named pcm on the card, taking one rate and one
// sample format (ALSA's name, such as "S16_LE"), listed as description.
// What it plays goes to file, or nowhere when file is empty.
QByteArray PacedCardConfiguration(const QString& pcm, int rate, const QString& format, const QString& description,
                                  const QString& file = {});

// The engine's device listed as description; 0 when there is none.
std::uint32_t BassDeviceNamed(const char* description);
