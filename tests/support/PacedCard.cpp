/*
 * Writes the ALSA configuration that declares the tests' paced PCM plugin with one rate and
 * format, and finds an engine device by its listed description.
 */
#include "support/PacedCard.h"

#include "platform/bass/Bass.h"

#include <cstring>

QByteArray PacedCardConfiguration(const QString& pcm, int rate, const QString& format, const QString& description,
                                  const QString& file)
{
    // An empty file leaves the file clause out, so the card plays to nowhere; otherwise the clause
    // becomes: file "path".
    const QString output = file.isEmpty() ? QString() : QStringLiteral(" file \"%1\"").arg(file);
    return QStringLiteral("pcm_type.brondalo_paced { lib \"%1\" }\n"
                          "pcm.%2 {\n"
                          "  type brondalo_paced rate %3 format %4%5\n"
                          "  hint { show on description \"%6\" }\n"
                          "}\n")
        .arg(QStringLiteral(BRONDALO_PACED_PCM_PLUGIN), pcm, QString::number(rate), format, output, description)
        .toUtf8();
}

std::uint32_t BassDeviceNamed(const char* description)
{
    // Device numbers start at 1 and run until the engine lists no description for one. 0 is
    // returned when no description matches exactly.
    for (std::uint32_t device = 1; const char* listed = BASS_GetDeviceDescription(device); ++device)
        if (std::strcmp(listed, description) == 0) return device;
    return 0;
}
