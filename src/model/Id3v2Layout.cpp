#include "model/Id3v2Layout.h"

#include "platform/i18n/Gettext.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/text/TextUtils.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr int HeaderSize = 10;
constexpr std::uint8_t UnsynchronisationFlag = 0x80;
constexpr std::uint8_t ExtendedHeaderFlag = 0x40;  // compression in version 2
constexpr std::uint8_t FooterFlag = 0x10;
// The flags each version defines; a tag with others set is not ours to
// make again.
constexpr std::uint8_t KnownFlags[] = {0, 0, 0xC0, 0xE0, 0xF0};
// What a tag that outgrows its room gets, so that the next writes fit.
constexpr std::int64_t FreshPadding = 1024;
// The largest size an ID3v2 header can state.
constexpr std::int64_t MaxTagBody = (std::int64_t(1) << 28) - 1;

bool Synchsafe(const unsigned char* p, int count)
{
    return std::none_of(p, p + count, [](unsigned char c) { return c & 0x80; });
}

// Seven bits of each byte, the high one ignored as the common readers do.
std::uint32_t SynchsafeValue(const unsigned char* p)
{
    return std::uint32_t(p[0] & 0x7F) << 21 | std::uint32_t(p[1] & 0x7F) << 14 | std::uint32_t(p[2] & 0x7F) << 7 |
           std::uint32_t(p[3] & 0x7F);
}

void AppendSynchsafe(QByteArray& bytes, std::uint32_t value)
{
    for (int shift = 21; shift >= 0; shift -= 7) bytes.append(char((value >> shift) & 0x7F));
}

void AppendBigEndian(QByteArray& bytes, std::uint32_t value, int count)
{
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

bool FrameIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool LooksLikeFrameId(const char* p, int count)
{
    return std::all_of(p, p + count, FrameIdCharacter);
}

// Undoes unsynchronisation (a zero byte after each 0xFF); nothing where
// the bytes are not validly unsynchronised, which the common readers then
// take as they stand.
std::optional<QByteArray> Resynchronised(const QByteArray& bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        result.append(bytes[i]);
        if (std::uint8_t(bytes[i]) != 0xFF) continue;
        if (i + 1 == bytes.size() || std::uint8_t(bytes[i + 1]) >= 0xE0) return std::nullopt;
        if (bytes[i + 1] == 0) ++i;
    }
    return result;
}

QByteArray Unsynchronised(const QByteArray& bytes)
{
    QByteArray result;
    result.reserve(bytes.size() + bytes.size() / 64);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        result.append(bytes[i]);
        if (std::uint8_t(bytes[i]) == 0xFF && (i + 1 == bytes.size() || std::uint8_t(bytes[i + 1]) >= 0xE0 ||
                                               bytes[i + 1] == 0))
            result.append('\0');
    }
    return result;
}

struct TFrameWalk {
    std::vector<QByteArray> Frames;
    // Where the frames end and the padding begins.
    qsizetype End = 0;
    bool RunsPast = false;
};

std::int64_t FrameSize(const TId3v2Layout& layout, const unsigned char* header, bool plain)
{
    if (layout.Version == 2) return std::int64_t(header[3]) << 16 | header[4] << 8 | header[5];
    if (layout.Version == 3 || plain) return ReadBE32(header + 4);
    return SynchsafeValue(header + 4);
}

// The frames one after the other until the padding (an identifier of zero
// bytes) or the end.
TFrameWalk WalkFrames(const TId3v2Layout& layout, const QByteArray& body, bool plain)
{
    TFrameWalk walk;
    const int headerSize = layout.FrameHeaderSize();
    const int idSize = layout.Version == 2 ? 3 : 4;
    qsizetype offset = 0;
    while (body.size() - offset >= headerSize) {
        const auto* header = reinterpret_cast<const unsigned char*>(body.constData()) + offset;
        if (std::all_of(header, header + idSize, [](unsigned char c) { return c == 0; })) break;
        const std::int64_t end = offset + headerSize + FrameSize(layout, header, plain);
        if (end > body.size()) {
            walk.RunsPast = true;
            break;
        }
        walk.Frames.push_back(body.sliced(offset, end - offset));
        offset = end;
    }
    walk.End = walk.RunsPast ? body.size() : offset;
    return walk;
}

// The frame identifiers of versions 2.3 and 2.4 that the common readers
// know.
bool KnownFrameId(const char* p)
{
    static const char Known[] =
        "AENC APIC ASPI CHAP COMM COMR CTOC ENCR EQU2 ETCO GEOB GRID GRP1 IPLS LINK MCDI MLLT MVIN MVNM OWNE PCNT "
        "PCST POPM POSS PRIV RBUF RVA2 RVAD RVRB SEEK SIGN SYLT SYTC TALB TBPM TCAT TCMP TCOM TCON TCOP TDAT TDEN "
        "TDES TDLY TDOR TDRC TDRL TDTG TENC TEXT TFLT TGID TIME TIPL TIT1 TIT2 TIT3 TKEY TKWD TLAN TLEN TMCL TMED "
        "TMOO TOAL TOFN TOLY TOPE TORY TOWN TPE1 TPE2 TPE3 TPE4 TPOS TPRO TPUB TRCK TRDA TRSN TRSO TSIZ TSO2 TSOA "
        "TSOC TSOP TSOT TSRC TSSE TSST TXXX TYER UFID USER USLT WCOM WCOP WFED WOAF WOAR WOAS WORS WPAY WPUB WXXX";
    if (!LooksLikeFrameId(p, 4)) return false;
    const std::string_view known(Known);
    for (std::size_t at = 0; at + 4 <= known.size(); at += 5)
        if (known.compare(at, 4, std::string_view(p, 4)) == 0) return true;
    return false;
}

// How far a walk over a version 4 body with one reading of the sizes
// gets: the known frames it meets, and how far past the end it lands (at
// most 0 where it reaches ten zero bytes, the padding).
struct TSizeReading {
    int Known = 0;
    std::int64_t Past = 0;
};

TSizeReading ReadSizes(const QByteArray& body, bool plain)
{
    TSizeReading reading;
    const auto* data = reinterpret_cast<const unsigned char*>(body.constData());
    std::int64_t offset = 0;
    while (offset < body.size() - HeaderSize) {
        const unsigned char* part = data + offset;
        if (std::all_of(part, part + HeaderSize, [](unsigned char c) { return c == 0; })) {
            reading.Past = -((body.size() - offset) % HeaderSize);
            return reading;
        }
        offset += HeaderSize + std::int64_t(plain ? ReadBE32(part + 4) : SynchsafeValue(part + 4));
        if (KnownFrameId(reinterpret_cast<const char*>(part))) ++reading.Known;
    }
    reading.Past = offset - body.size();
    return reading;
}

// Whether an old tagger wrote the sizes as plain integers: the reading
// that meets more known frames wins, and on a tie the plain one where only
// it ends within the tag, as the common readers decide.
bool PlainSizesFit(const QByteArray& body)
{
    const TSizeReading synchsafe = ReadSizes(body, false);
    const TSizeReading plain = ReadSizes(body, true);
    return plain.Known > synchsafe.Known || (plain.Known == synchsafe.Known && synchsafe.Past >= 1 && plain.Past <= 1);
}

} // namespace

TId3v2Layout ReadId3v2Layout(TFileBytes& bytes)
{
    TId3v2Layout layout;
    // The first reason found is the one given.
    const auto refuse = [&layout](const QString& reason) {
        if (layout.Unwritable.isEmpty()) layout.Unwritable = reason;
    };
    const unsigned char* header = bytes.Get(0, HeaderSize);
    if (!header || std::memcmp(header, "ID3", 3) != 0) return layout;
    layout.Version = header[3];
    layout.Revision = header[4];
    layout.Flags = header[5];
    if (layout.Version < 2 || layout.Version > 4) {
        layout.Unwritable = Format(_("its ID3v2 tag is of version 2.%d, which this program does not write"),
                                   {std::int64_t(layout.Version)});
        layout.Version = 0;
        return layout;
    }
    if (!Synchsafe(header + 6, 4)) {
        layout.Unwritable = _("the size of its ID3v2 tag is damaged");
        layout.Version = 0;
        return layout;
    }
    const std::int64_t size = SynchsafeValue(header + 6);
    const bool footer = layout.Version == 4 && (layout.Flags & FooterFlag);
    layout.End = HeaderSize + size + (footer ? HeaderSize : 0);
    if (layout.Version == 2 && (layout.Flags & ExtendedHeaderFlag)) refuse(_("its ID3v2 tag is compressed"));
    if (layout.Flags & ~KnownFlags[layout.Version]) refuse(_("its ID3v2 tag has flags this program does not know"));
    // A tag cut short gives what it holds, but is not made again: what it
    // claims beyond the file's end is not there to keep.
    const std::int64_t available = std::min(size, bytes.Size() - HeaderSize);
    if (layout.End > bytes.Size()) refuse(_("its ID3v2 tag claims more bytes than the file holds"));
    const unsigned char* data = bytes.Get(HeaderSize, available);
    QByteArray body(reinterpret_cast<const char*>(data), data ? qsizetype(available) : 0);

    // Some taggers set the flag without writing the header: where a known
    // frame follows at once, the readers take the frames from there.
    if (layout.Version > 2 && (layout.Flags & ExtendedHeaderFlag) && body.size() >= 4 &&
        !KnownFrameId(body.constData())) {
        const auto* p = reinterpret_cast<const unsigned char*>(body.constData());
        const bool valid = layout.Version == 3 || Synchsafe(p, 4);
        const std::int64_t extended = layout.Version == 3 ? 4 + std::int64_t(ReadBE32(p)) : SynchsafeValue(p);
        if (!valid || extended < 4 || extended > body.size()) {
            refuse(_("the extended header of its ID3v2 tag is damaged"));
            return layout;
        }
        body.remove(0, qsizetype(extended));
    }
    if (layout.Version < 4 && (layout.Flags & UnsynchronisationFlag)) {
        if (std::optional<QByteArray> plain = Resynchronised(body)) body = *std::move(plain);
    }

    layout.PlainFrameSizes = layout.Version == 4 && PlainSizesFit(body);
    TFrameWalk walk = WalkFrames(layout, body, layout.PlainFrameSizes);
    layout.Frames = std::move(walk.Frames);
    if (walk.RunsPast) refuse(_("a frame of its ID3v2 tag runs past the tag's end"));
    // Padding is zeros. Junk in it is no frame and goes; a byte that may
    // begin an audio frame says the tag's size reaches into the audio.
    if (body.indexOf(char(0xFF), walk.End) >= 0) refuse(_("its ID3v2 tag reaches into the audio"));
    return layout;
}

bool HoldsId3v2Header(TFileBytes& bytes)
{
    constexpr std::int64_t Step = 256 * 1024;
    for (std::int64_t offset = 0; offset + HeaderSize <= bytes.Size(); offset += Step) {
        // Each piece reaches into the next by a header, so that none is
        // missed at a seam.
        const std::int64_t length = std::min(Step + HeaderSize - 1, bytes.Size() - offset);
        const auto* p = bytes.Get(offset, length);
        const QByteArrayView piece(p, length);
        for (qsizetype at = piece.indexOf("ID3"); at >= 0 && at + HeaderSize <= length; at = piece.indexOf("ID3", at + 1)) {
            const unsigned char* h = p + at;
            if (h[3] >= 2 && h[3] <= 4 && h[4] != 0xFF && Synchsafe(h + 6, 4)) return true;
        }
    }
    return false;
}

QByteArray UserTextFrame(const TId3v2Layout& layout, const QString& description, const QString& value)
{
    QByteArray data;
    if (layout.Version == 4) {
        // UTF-8, which never holds the bytes unsynchronisation changes.
        data = '\3' + description.toUtf8() + '\0' + value.toUtf8();
    } else {
        const auto latin1 = [](const QString& text) {
            return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
        };
        if (latin1(description) && latin1(value)) {
            data = '\0' + description.toLatin1() + '\0' + value.toLatin1();
        } else {
            const auto utf16 = [](const QString& text) {
                QByteArray bytes("\xFF\xFE", 2);
                for (const QChar c : text) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
                return bytes;
            };
            data = '\1' + utf16(description) + QByteArray(2, '\0') + utf16(value);
        }
    }
    QByteArray frame;
    if (layout.Version == 2) {
        frame = QByteArrayLiteral("TXX");
        AppendBigEndian(frame, std::uint32_t(data.size()), 3);
    } else {
        frame = QByteArrayLiteral("TXXX");
        if (layout.Version == 3 || layout.PlainFrameSizes)
            AppendBigEndian(frame, std::uint32_t(data.size()), 4);
        else
            AppendSynchsafe(frame, std::uint32_t(data.size()));
        frame.append(2, '\0');
    }
    return frame + data;
}

QByteArray RenderId3v2(const TId3v2Layout& layout, const std::vector<QByteArray>& frames, std::int64_t room)
{
    QByteArray body;
    for (const QByteArray& frame : frames) body += frame;
    const bool unsynchronised = layout.Version < 4 && (layout.Flags & UnsynchronisationFlag);
    if (unsynchronised) body = Unsynchronised(body);
    const std::int64_t padding = HeaderSize + body.size() <= room ? room - HeaderSize - body.size() : FreshPadding;
    const std::int64_t bodySize = body.size() + padding;
    if (bodySize > MaxTagBody) return {};
    QByteArray tag = QByteArrayLiteral("ID3");
    tag.append(char(layout.Version)).append(char(layout.Revision));
    tag.append(char(layout.Flags & ~(layout.Version == 2 ? 0 : ExtendedHeaderFlag) & ~FooterFlag));
    AppendSynchsafe(tag, std::uint32_t(bodySize));
    return tag + body + QByteArray(qsizetype(padding), '\0');
}
