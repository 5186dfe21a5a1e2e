#include "model/ItemTag.h"

#include "model/Id3v2Layout.h"
#include "model/XmlBounds.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/SafeFile.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <memory>
#include <utility>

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

// The frames of a tag that the item reads, decoded by TagLib one by one:
// the tag's layout is walked here, as the common readers walk it.
class TItemFrames {
public:
    explicit TItemFrames(const TId3v2Layout& layout) : FLayout(layout)
    {
        // The header as TagLib needs it to decode a frame: the version and,
        // in version 4, the unsynchronisation of every frame.
        const char header[10] = {'I', 'D', '3', char(layout.Version), 0, char(layout.Flags & 0x80), 0, 0, 0, 0};
        FHeader.setData(TagLib::ByteVector(header, sizeof header));
    }

    // The frame's identifier in version 4's names, for the frames the item
    // reads; empty for every other frame.
    QByteArray ItemFrameId(const QByteArray& frame) const
    {
        QByteArray id = FLayout.FrameId(frame);
        // Some taggers give version 3 frames the names of version 2.
        if (id.size() == 4 && id.endsWith('\0')) id.chop(1);
        static const std::pair<const char*, const char*> names[] = {
            {"TXX", "TXXX"}, {"TP1", "TPE1"}, {"TT2", "TIT2"}, {"COM", "COMM"},
            {"TXXX", "TXXX"}, {"TPE1", "TPE1"}, {"TIT2", "TIT2"}, {"COMM", "COMM"}};
        for (const auto& [name, itemName] : names)
            if (id == name) return itemName;
        return {};
    }

    // The frame decoded; nothing where TagLib cannot decode it.
    std::unique_ptr<TagLib::ID3v2::Frame> Decode(QByteArray frame) const
    {
        if (FLayout.PlainFrameSizes) {
            // TagLib reads a version 4 size as synchsafe.
            const std::uint32_t size = ReadBE32(reinterpret_cast<const unsigned char*>(frame.constData()) + 4);
            if (size >= 1u << 28) return nullptr;
            for (int i = 0; i < 4; ++i) frame[4 + i] = char((size >> (7 * (3 - i))) & 0x7F);
        }
        return std::unique_ptr<TagLib::ID3v2::Frame>(TagLib::ID3v2::FrameFactory::instance()->createFrame(
            TagLib::ByteVector(frame.constData(), unsigned(frame.size())), &FHeader));
    }

    // The frame as a user text frame holding the item's XML.
    std::unique_ptr<TagLib::ID3v2::UserTextIdentificationFrame> XmlFrame(const QByteArray& frame) const
    {
        if (ItemFrameId(frame) != "TXXX") return nullptr;
        std::unique_ptr<TagLib::ID3v2::Frame> decoded = Decode(frame);
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(decoded.get());
        if (!text || text->description() != XmlFrameDescription) return nullptr;
        decoded.release();
        return std::unique_ptr<TagLib::ID3v2::UserTextIdentificationFrame>(text);
    }

    // The first frame of the identifier that decodes as Kind.
    template <typename Kind>
    std::unique_ptr<Kind> First(const char* id) const
    {
        for (const QByteArray& frame : FLayout.Frames) {
            if (ItemFrameId(frame) != id) continue;
            std::unique_ptr<TagLib::ID3v2::Frame> decoded = Decode(frame);
            if (auto* kind = dynamic_cast<Kind*>(decoded.get())) {
                decoded.release();
                return std::unique_ptr<Kind>(kind);
            }
        }
        return nullptr;
    }

private:
    const TId3v2Layout& FLayout;
    TagLib::ID3v2::Header FHeader;
};

} // namespace

TItemTag ReadItemTag(TFileBytes& bytes)
{
    const TId3v2Layout layout = ReadId3v2Layout(bytes);
    const TItemFrames frames(layout);
    TItemTag tag;
    for (const QByteArray& bytesOfFrame : layout.Frames) {
        const std::unique_ptr<TagLib::ID3v2::UserTextIdentificationFrame> frame = frames.XmlFrame(bytesOfFrame);
        if (!frame) continue;
        const TagLib::StringList fields = frame->fieldList();
        const TagLib::String value = fields.size() > 1 ? fields[1] : TagLib::String();
        // Bounded before the whole text is taken out of the tag.
        CheckXmlBounds(qsizetype(value.size()),
                       [&value](qsizetype offset, qsizetype length) { return FromTagLib(value, offset, length); });
        tag.Xml.push_back(FromTagLib(value));
    }
    if (const auto artist = frames.First<TagLib::ID3v2::TextIdentificationFrame>("TPE1")) {
        const TagLib::StringList strings = artist->fieldList();
        if (!strings.isEmpty()) tag.Artist = FromTagLib(strings.front());
    }
    if (const auto title = frames.First<TagLib::ID3v2::TextIdentificationFrame>("TIT2"))
        tag.Title = FromTagLib(title->toString());
    if (const auto comment = frames.First<TagLib::ID3v2::CommentsFrame>("COMM")) tag.Comment = FromTagLib(comment->text());
    return tag;
}

void WriteItemTag(const QString& fileName, const QString& xml)
{
    TFileBytes original(fileName);
    TId3v2Layout layout = ReadId3v2Layout(original);
    if (!layout.Unwritable.isEmpty()) RaiseWriteFailure(fileName, layout.Unwritable);
    const std::optional<std::int64_t> audio = FirstMpegFrame(original);
    if (!audio) RaiseWriteFailure(fileName, _("no MPEG audio follows its tags"));
    if (*audio < layout.End) RaiseWriteFailure(fileName, _("its ID3v2 tag reaches into the audio"));
    if (layout.Version == 0) {
        // A tag elsewhere is the file's tag for the readers that look for
        // one there; a new tag at the start would hide it from them.
        if (HoldsId3v2Header(original)) RaiseWriteFailure(fileName, _("it holds an ID3v2 tag after its start"));
        layout.Version = 4;
    }
    // Every other frame stays as it was stored, known here or not; the
    // item's own frame goes last.
    const TItemFrames frames(layout);
    std::vector<QByteArray> kept;
    for (const QByteArray& frame : layout.Frames)
        if (!frames.XmlFrame(frame)) kept.push_back(frame);
    kept.push_back(UserTextFrame(layout, FromTagLib(XmlFrameDescription), xml));
    const QByteArray tag = RenderId3v2(layout, kept, layout.End);
    if (tag.isEmpty()) RaiseWriteFailure(fileName, _("the tag would be larger than an ID3v2 tag can be"));
    SpliceFile(fileName, original.Descriptor(), TFileIdentity::Of(original.Status()), {0, layout.End, tag});
}
