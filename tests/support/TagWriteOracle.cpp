/*
 * Checks one tag write against its file. TagWriteFault finds the first audio frame of the bytes
 * before the write with the MPEG reader, and demands that everything from there on ends the file
 * after the write. TagWriteCaseFault writes the input to disk, writes a fixed XML into its tag,
 * and counts an EBrondalo whose message names the path as a refusal. Where the write went through,
 * it reads the tag back.
 */
#include "support/TagWriteOracle.h"

#include "model/ItemTag.h"
#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"

#include <QFile>

#include <optional>

namespace {

// An item's XML as it writes it, with text beyond ASCII and beyond 16 bits.
const QString CaseXml = QStringLiteral("<MP3File><Title>Caf\u00E9 \U0001F3B5</Title></MP3File>");

QByteArray ReadBack(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<std::int64_t> FirstFrame(const QByteArray& bytes)
{
    TFileBytes file(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), QStringLiteral("file"));
    return FirstMpegFrame(file);
}

} // namespace

QString TagWriteFault(const QByteArray& before, const QByteArray& after, bool refused)
{
    if (refused) return after == before ? QString() : QStringLiteral("a refused write changed the file");
    const std::optional<std::int64_t> audio = FirstFrame(before);
    if (!audio) return QStringLiteral("a file without audio was written");
    // With a first frame at 100 in a 1100-byte file, kept is the last 1000 bytes; the reader must
    // then find its first frame at after.size() - 1000, not inside the new tag.
    const QByteArray kept = before.mid(*audio);
    if (!after.endsWith(kept)) return QStringLiteral("the audio changed");
    if (FirstFrame(after) != after.size() - kept.size())
        return QStringLiteral("the audio is found elsewhere after the write");
    return {};
}

QString TagWriteCaseFault(const QByteArray& input, const QString& path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            return QStringLiteral("the case's file could not be made");
    }
    bool refused = false;
    try {
        WriteItemTag(path, CaseXml);
    } catch (const EBrondalo& error) {
        refused = true;
        if (!QString::fromUtf8(error.what()).startsWith(QStringLiteral("Unable to write to ") + path + QStringLiteral(": ")))
            return QStringLiteral("refused with another message: ") + QString::fromUtf8(error.what());
    }
    const QString fault = TagWriteFault(input, ReadBack(path), refused);
    // A refused write ends here, as there is no new tag to read back.
    if (!fault.isEmpty() || refused) return fault;
    try {
        TFileBytes bytes(path);
        const TItemTag tag = ReadItemTag(bytes);
        // Only the last XML the tag holds is compared.
        if (tag.Xml.empty() || tag.Xml.back() != CaseXml) return QStringLiteral("the XML does not read back");
    } catch (const EBrondalo& error) {
        return QStringLiteral("the written tag does not read: ") + QString::fromUtf8(error.what());
    }
    return {};
}
