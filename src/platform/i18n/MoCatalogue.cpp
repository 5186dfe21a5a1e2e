#include "platform/i18n/MoCatalogue.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdint>
#include <optional>

namespace {

constexpr uint32_t MoMagic = 0x950412deu;
constexpr qsizetype HeaderSize = 28;
constexpr qsizetype TableEntrySize = 8;
// Separates a message context from the message id; context entries are not
// looked up by this program.
constexpr char ContextSeparator = '\x04';

// Reads the fixed layout of a catalogue with every offset checked against
// the size of the bytes before it is used.
class TMoReader {
public:
    explicit TMoReader(const QByteArray& bytes) : FBytes(bytes) {}

    bool ReadHeader()
    {
        if (FBytes.size() < HeaderSize) return false;
        FBigEndian = false;
        const uint32_t magic = Word(0);
        if (magic != MoMagic) {
            FBigEndian = true;
            if (Word(0) != MoMagic) return false;
        }
        // Only the major revision changes the layout; 0 and 1 share it.
        if ((Word(4) >> 16) > 1) return false;
        FCount = Word(8);
        FOriginals = Word(12);
        FTranslations = Word(16);
        return TableFits(FOriginals) && TableFits(FTranslations);
    }

    uint32_t Count() const { return FCount; }

    // The string of entry index in the originals or translations table, up
    // to its first NUL (a plural entry holds its forms NUL-separated; the
    // first is the singular); nothing when the entry points outside the
    // bytes or lacks its terminating NUL.
    std::optional<QByteArray> Original(uint32_t index) const { return String(FOriginals, index); }
    std::optional<QByteArray> Translation(uint32_t index) const { return String(FTranslations, index); }

private:
    uint32_t Word(qsizetype offset) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(FBytes.constData()) + offset;
        if (FBigEndian)
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
    }

    bool TableFits(uint32_t tableOffset) const
    {
        return uint64_t(tableOffset) + uint64_t(FCount) * TableEntrySize <= uint64_t(FBytes.size());
    }

    std::optional<QByteArray> String(uint32_t tableOffset, uint32_t index) const
    {
        const qsizetype entry = qsizetype(tableOffset) + qsizetype(index) * TableEntrySize;
        const uint32_t length = Word(entry);
        const uint32_t offset = Word(entry + 4);
        if (uint64_t(offset) + uint64_t(length) >= uint64_t(FBytes.size())) return std::nullopt;
        if (FBytes.at(qsizetype(offset) + qsizetype(length)) != '\0') return std::nullopt;
        const QByteArray whole = FBytes.mid(offset, length);
        const qsizetype end = whole.indexOf('\0');
        return end < 0 ? whole : whole.left(end);
    }

    const QByteArray& FBytes;
    bool FBigEndian = false;
    uint32_t FCount = 0;
    uint32_t FOriginals = 0;
    uint32_t FTranslations = 0;
};

// The charset named by the header entry's "Content-Type: ...; charset=X";
// UTF-8 when the header names none.
QByteArray HeaderCharset(const QByteArray& header)
{
    for (const QByteArray& line : header.split('\n')) {
        const QByteArray lowered = line.trimmed().toLower();
        if (!lowered.startsWith("content-type:")) continue;
        const qsizetype at = lowered.indexOf("charset=");
        if (at < 0) break;
        QByteArray charset = line.trimmed().mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0) charset.truncate(end);
        charset = charset.trimmed();
        if (!charset.isEmpty()) return charset;
        break;
    }
    return QByteArrayLiteral("UTF-8");
}

} // namespace

bool TMoCatalogue::LoadFromFile(const QString& fileName)
{
    FTranslations.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return LoadFromBytes(file.readAll());
}

bool TMoCatalogue::LoadFromBytes(const QByteArray& bytes)
{
    FTranslations.clear();
    TMoReader reader(bytes);
    if (!reader.ReadHeader()) return false;

    QByteArray charset = QByteArrayLiteral("UTF-8");
    for (uint32_t i = 0; i < reader.Count(); ++i) {
        const std::optional<QByteArray> original = reader.Original(i);
        if (!original) return false;
        if (original->isEmpty()) {
            const std::optional<QByteArray> header = reader.Translation(i);
            if (!header) return false;
            charset = HeaderCharset(*header);
            break;
        }
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) return false;
    const auto decode = [&decoder](const QByteArray& text) {
        decoder.resetState();
        return QString(decoder.decode(text));
    };

    QHash<QByteArray, QString> translations;
    for (uint32_t i = 0; i < reader.Count(); ++i) {
        const std::optional<QByteArray> original = reader.Original(i);
        const std::optional<QByteArray> translation = reader.Translation(i);
        if (!original || !translation) return false;
        if (original->isEmpty() || original->contains(ContextSeparator) || translation->isEmpty()) continue;
        // Lookups come in UTF-8, whatever the catalogue's own charset is.
        translations.insert(decode(*original).toUtf8(), decode(*translation));
    }
    FTranslations = std::move(translations);
    return true;
}

QString TMoCatalogue::Find(const QByteArray& messageId) const
{
    return FTranslations.value(messageId);
}
