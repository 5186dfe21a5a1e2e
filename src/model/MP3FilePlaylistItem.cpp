#include "model/MP3FilePlaylistItem.h"

#include "model/BrondaloTools.h"
#include "model/FileBytesStream.h"
#include "model/TagSpliceStream.h"
#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/SafeFile.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

namespace {

const TagLib::String XmlFrameDescription("Brondalo", TagLib::String::UTF8);

// TagLib keeps text as UTF-16 code units, one in each wchar_t: copied as
// they are, without its slow round trip through UTF-8, which a large frame
// would feel.
QString FromTagLib(const TagLib::String& text, qsizetype offset, qsizetype length)
{
    const wchar_t* units = text.toCWString() + offset;
    QString result(length, Qt::Uninitialized);
    std::transform(units, units + length, result.begin(), [](wchar_t unit) { return QChar(char16_t(unit)); });
    return result;
}

QString FromTagLib(const TagLib::String& text)
{
    return FromTagLib(text, 0, qsizetype(text.size()));
}

TagLib::String ToTagLib(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// The user text frames that hold the item's XML, in tag order.
std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> XmlFrames(TagLib::ID3v2::Tag& tag)
{
    std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> frames;
    for (TagLib::ID3v2::Frame* frame : tag.frameListMap()["TXXX"]) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text && text->description() == XmlFrameDescription) frames.push_back(text);
    }
    return frames;
}

[[noreturn]] void RaiseTagNotWritten(const QString& fileName)
{
    throw EBrondalo(Format(_("Could not write the tag of %s."), {fileName}));
}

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
    std::exception_ptr streamError;
    try {
        SetDuration(ReadMpegInfo(bytes).Seconds() * TicksPerSecond);
        ApplyFileNameFadeOut();
    } catch (const EBrondalo&) {
        streamError = std::current_exception();
    }
    ReadTags(bytes);
    if (streamError) std::rethrow_exception(streamError);
}

void TMP3FilePlaylistItem::ReadTags()
{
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
    // TagLib looks for a tag up to the first frame: through the whole of
    // a file that neither begins with a tag nor has a frame. Such a file
    // has no tag of ours.
    if (!BeginsWithId3v2(bytes) && !HasMpegAudio(bytes)) {
        Changed(icField);
        return;
    }
    TFileBytesStream stream(bytes);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(false) : nullptr) {
        const std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> xmlFrames = XmlFrames(*tag);
        for (TagLib::ID3v2::UserTextIdentificationFrame* frame : xmlFrames) {
            const TagLib::StringList fields = frame->fieldList();
            const TagLib::String value = fields.size() > 1 ? fields[1] : TagLib::String();
            // Bounded before the whole text is taken out of the tag.
            CheckXmlBounds(qsizetype(value.size()),
                           [&value](qsizetype offset, qsizetype length) { return FromTagLib(value, offset, length); });
            const QString text = FromTagLib(value);
            // The XML may name another file; the item stays on its own.
            const QString fileName = FFileName;
            try {
                LoadFromXML(ParseXml(text).documentElement());
            } catch (...) {
                FFileName = fileName;
                throw;
            }
            FFileName = fileName;
        }
        if (xmlFrames.empty()) {
            const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
            if (!frames["TPE1"].isEmpty()) {
                if (auto* artist = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames["TPE1"].front())) {
                    const TagLib::StringList strings = artist->fieldList();
                    if (!strings.isEmpty()) FArtist = FromTagLib(strings.front());
                }
            }
            if (!frames["TIT2"].isEmpty()) {
                const QString title = FromTagLib(frames["TIT2"].front()->toString());
                if (!title.isEmpty()) FTitle = title;
            }
            if (!frames["COMM"].isEmpty()) {
                if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frames["COMM"].front()))
                    ReadCommentConvention(FromTagLib(comment->text()));
            }
        }
    }
    Changed(icField);
}

void TMP3FilePlaylistItem::ReadCommentConvention(const QString& comment)
{
    if (!comment.startsWith(QLatin1String("Brondalo "))) return;
    FPositions.Clear();
    static constexpr struct {
        const char* Pattern;
        TPlaybackPositionType Kind;
    } Keys[] = {{"cue=(\\d+)", ptCueIn}, {"ramp=(\\d+)", ptRamp}, {"outro=(\\d+)", ptOutro}, {"fadeout=(\\d+)", ptFadeOut}};
    TBrondaloRegExpr expression;
    for (const auto& key : Keys) {
        if (!expression.Match(QString::fromLatin1(key.Pattern), comment)) continue;
        // Digits beyond 64 bits are no value at all.
        bool ok = false;
        const qlonglong value = expression.Match(1).toLongLong(&ok);
        if (!ok || value <= 0) continue;
        TPlaybackPosition& position = FPositions.Add();
        position.SetPositionType(key.Kind);
        position.SetValue(value);
    }
    if (expression.Match(QStringLiteral("endtype=(\\S+)"), comment)) {
        // The end type is free text; only a number of 0 or less means none.
        const QString endType = expression.Match(1);
        bool numeric = false;
        const qlonglong number = endType.toLongLong(&numeric);
        if (!numeric || number > 0) FEndType = endType;
    }
}

void TMP3FilePlaylistItem::WriteTags()
{
    QDomDocument document;
    document.appendChild(SaveToXML(document));
    const QString xml = XmlText(document);

    // TagLib makes the new tag as it would save it, but the change is
    // committed by the safe-saving layer, from the same open of the file
    // and without the audio passing through memory: a failing write never
    // leaves a broken file, owner, group and mode stay, and a file changed
    // since it was read is not written.
    TFileBytes original(FFileName);
    // Refuses what is not MPEG audio before anything is touched.
    ReadMpegInfo(original);
    TTagSpliceStream stream(original);
    {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(true) : nullptr;
        if (!tag) RaiseTagNotWritten(FFileName);
        for (TagLib::ID3v2::UserTextIdentificationFrame* frame : XmlFrames(*tag)) tag->removeFrame(frame);
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(XmlFrameDescription);
        frame->setText(ToTagLib(xml));
        tag->addFrame(frame);
        // The tag keeps its version (a v2.3 tag stays v2.3), no ID3v1 tag
        // is made from it and other tags stay as they are.
        const auto version = tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
        if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate))
            RaiseTagNotWritten(FFileName);
    }
    const std::optional<TFileSplice> splice = stream.Splice();
    if (!splice) RaiseTagNotWritten(FFileName);
    SpliceFile(FFileName, original.Descriptor(), TFileIdentity::Of(original.Status()), *splice);
}

void TMP3FilePlaylistItem::ReadDuration()
{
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
        lines << Format(_("Error retrieving MP3 info: %s"), {CurrentErrorMessage()});
    }
    return lines;
}
