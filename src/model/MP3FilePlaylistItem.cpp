/*
 * An MP3 item reads and writes its own data here. ReadDurationAndTags measures the stream and
 * reads the tag through one TFileBytes, and holds back a stream failure until the tag is read.
 * ReadTags loads each XML frame of the tag as the item's form, keeping the item's file name. It
 * falls back to artist, title and the "Brondalo " comment convention only where the tag holds no
 * XML. WriteTags saves the item's XML through WriteItemTag, and GetInfoLines describes the stream
 * from its MPEG header fields or gives an error line.
 */
#include "model/MP3FilePlaylistItem.h"

#include "model/BrondaloTools.h"
#include "model/ItemTag.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"

#include <memory>

namespace {

// Maps the MPEG version field: 0 gives "2.5", 2 gives "2", 3 gives "1"; any other value shows as
// "?".
const char* VersionText(int field)
{
    switch (field) {
    case 0: return "2.5";
    case 2: return "2";
    case 3: return "1";
    default: return "?";
    }
}

const char* LayerText(int field)
{
    switch (field) {
    case 1: return "III";
    case 2: return "II";
    case 3: return "I";
    default: return "?";
    }
}

const char* ChannelModeText(int mode)
{
    static const char* const texts[] = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel/Modo"};
    // Modes 0 to 3 index the table; a negative or larger mode shows as "?" instead of reading past
    // it.
    return mode >= 0 && mode < 4 ? texts[mode] : "?";
}

} // namespace

std::shared_ptr<TFilePlaylistItem> TMP3FilePlaylistItem::Create()
{
    return MakeItem<TMP3FilePlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TMP3FilePlaylistItem::CreateSameKind() const
{
    return Create();
}

QString TMP3FilePlaylistItem::GetTypeName() const
{
    return QStringLiteral("MP3File");
}

void TMP3FilePlaylistItem::ReadDurationAndTags()
{
    // The frames and the tag through one open of the file. A stream that
    // cannot be measured still has its tag's title and artist: the tag is
    // read all the same before the stream's failure is passed on.
    TFileBytes bytes(FFileName);
    // Only EBrondalo is held back; any other exception from ReadMpegInfo leaves at once, before
    // the tag is read.
    std::exception_ptr streamError;
    try {
        SetDuration(ReadMpegInfo(bytes).Seconds() * TicksPerSecond);
        ApplyFileNameFadeOut();
    } catch (const EBrondalo&) {
        streamError = std::current_exception();
    }
    // A failure of the tag itself propagates here, and the held stream error is then not raised.
    ReadTags(bytes);
    if (streamError) std::rethrow_exception(streamError);
}

void TMP3FilePlaylistItem::ReadTags()
{
    // Held by pointer so that only the opening sits in the try: errors from reading the tag still
    // propagate instead of passing for an unopenable file.
    std::unique_ptr<TFileBytes> bytes;
    try {
        bytes = std::make_unique<TFileBytes>(FFileName);
    } catch (const EBrondalo&) {
        // A file that will not open has no tag to read.
        Changed(icField);
        return;
    }
    ReadTags(*bytes);
}

void TMP3FilePlaylistItem::ReadTags(TFileBytes& bytes)
{
    // An XML value beyond the XML bounds raises here, before anything of the item changes.
    const TItemTag tag = ReadItemTag(bytes);
    // Frames load in tag order, so with several a later one overwrites what an earlier one set; a
    // throwing frame leaves the earlier frames applied.
    for (const QString& xml : tag.Xml) {
        // The XML may name another file; the item stays on its own.
        const QString fileName = FFileName;
        try {
            LoadFromXML(ParseXml(xml).documentElement());
        } catch (...) {
            // Restored before rethrowing, so even a failed load leaves the item on its own file.
            FFileName = fileName;
            throw;
        }
        FFileName = fileName;
    }
    if (tag.Xml.empty()) {
        // An empty artist still replaces the current one, while an empty title keeps it.
        if (tag.Artist) FArtist = *tag.Artist;
        if (tag.Title && !tag.Title->isEmpty()) FTitle = *tag.Title;
        if (tag.Comment) ReadCommentConvention(*tag.Comment);
    }
    // Reported whether or not the tag held anything.
    Changed(icField);
}

void TMP3FilePlaylistItem::ReadCommentConvention(const QString& comment)
{
    // Positions are cleared only once the prefix matches; any other comment leaves the existing
    // positions.
    if (!comment.startsWith(QLatin1String("Brondalo "))) return;
    FPositions.Clear();
    static constexpr struct {
        const char* Pattern;
        TPlaybackPositionType Kind;
    } Keys[] = {{"cue=(\\d+)", ptCueIn}, {"ramp=(\\d+)", ptRamp}, {"outro=(\\d+)", ptOutro}, {"fadeout=(\\d+)", ptFadeOut}};
    TBrondaloRegExpr expression;
    // Each key adds at most one position. For example "cue=0" adds nothing, and a twenty-digit
    // value fails toLongLong and is skipped.
    for (const auto& key : Keys) {
        if (!expression.Match(QString::fromLatin1(key.Pattern), comment)) continue;
        // Digits beyond 64 bits are no value at all.
        bool ok = false;
        const qlonglong value = expression.Match(1).toLongLong(&ok);
        if (!ok || value <= 0) continue;
        // The position is added before its kind is set; SetPositionType then settles which
        // position is its kind's default.
        TPlaybackPosition& position = FPositions.Add();
        position.SetPositionType(key.Kind);
        position.SetValue(value);
    }
    if (expression.Match(QStringLiteral("endtype=(\\S+)"), comment)) {
        // The end type is free text; only a number of 0 or less means none.
        const QString endType = expression.Match(1);
        bool numeric = false;
        const qlonglong number = endType.toLongLong(&numeric);
        // For example "endtype=0" or "endtype=-3" leaves FEndType as it was, while "endtype=stop"
        // or "endtype=5" sets it.
        if (!numeric || number > 0) FEndType = endType;
    }
}

void TMP3FilePlaylistItem::WriteTags()
{
    QDomDocument document;
    document.appendChild(SaveToXML(document));
    // WriteItemTag raises on every refusal, the file untouched.
    WriteItemTag(FFileName, XmlText(document));
}

void TMP3FilePlaylistItem::ReadDuration()
{
    // Opens the file by name on its own and, unlike ReadDurationAndTags, applies no file name
    // fade-out.
    SetDuration(ReadMpegInfo(FFileName).Seconds() * TicksPerSecond);
}

QStringList TMP3FilePlaylistItem::GetInfoLines() const
{
    QStringList lines = TFilePlaylistItem::GetInfoLines();
    lines << QString();
    try {
        const TMpegInfo info = ReadMpegInfo(FFileName);
        lines << Format(_("Format: MPEG %s Layer %s"),
                        {QString::fromLatin1(VersionText(info.VersionField)), QString::fromLatin1(LayerText(info.LayerField))})
              << Format(_("Audio format: %d Hz, %s"),
                        {std::int64_t(info.SampleRate), QString::fromLatin1(ChannelModeText(info.ChannelMode))})
              << Format(_("Bit rate: %d (%s)"),
                        {std::int64_t(info.BitRate), info.Vbr ? QStringLiteral("VBR") : QStringLiteral("CBR")})
              << Format(_("Frames: %d"), {info.Frames}) << Format(_("Duration: %d seconds"), {info.Seconds()});
    } catch (...) {
        // Any failure of reading the stream becomes this one line after the blank line, so the
        // base class's lines remain.
        lines << Format(_("Error retrieving MP3 info: %s"), {CurrentErrorMessage()});
    }
    return lines;
}
