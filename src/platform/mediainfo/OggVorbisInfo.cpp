#include "platform/mediainfo/OggVorbisInfo.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QFileInfo>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <limits>

namespace {

// Closes what ov_open_callbacks opened, the file included, on every path.
class TVorbisFile {
public:
    explicit TVorbisFile(const QString& fileName)
    {
        const QFileInfo info(fileName);
        if (info.exists() && !info.isFile())
            throw EBrondalo(QStringLiteral("%1: not a regular file").arg(fileName));
        if (!info.exists()) throw EBrondalo(QStringLiteral("%1: no such file").arg(fileName));
        // ov_fopen closes the file itself when the open fails.
        if (ov_fopen(QFile::encodeName(fileName).constData(), &FFile) != 0)
            throw EBrondalo(QStringLiteral("%1: not an Ogg Vorbis file").arg(fileName));
    }
    ~TVorbisFile() { ov_clear(&FFile); }
    TVorbisFile(const TVorbisFile&) = delete;
    TVorbisFile& operator=(const TVorbisFile&) = delete;

    OggVorbis_File* Get() { return &FFile; }

private:
    OggVorbis_File FFile{};
};

QString Comment(vorbis_comment* comments, const char* key)
{
    const char* value = vorbis_comment_query(comments, key, 0);
    return value ? QString::fromUtf8(value) : QString();
}

int LeadingNumber(const QString& text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') break;
        if (value > (std::numeric_limits<int>::max() - 9) / 10) break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

TOggVorbisInfo ReadOggVorbisInfo(const QString& fileName)
{
    TVorbisFile file(fileName);
    const vorbis_info* stream = ov_info(file.Get(), -1);
    if (!stream || stream->rate <= 0) throw EBrondalo(QStringLiteral("%1: no Vorbis stream").arg(fileName));

    TOggVorbisInfo info;
    info.Channels = stream->channels;
    info.SampleRate = int(stream->rate);
    info.NominalBitRate = stream->bitrate_nominal;
    info.AverageBitRate = ov_bitrate(file.Get(), -1);
    if (info.AverageBitRate < 0) info.AverageBitRate = 0;
    const ogg_int64_t samples = ov_pcm_total(file.Get(), -1);
    if (samples > 0)
        info.DurationTicks = std::int64_t(static_cast<__int128>(samples) * 10'000'000 / stream->rate);

    if (vorbis_comment* comments = ov_comment(file.Get(), -1)) {
        info.Title = Comment(comments, "TITLE");
        info.Artist = Comment(comments, "ARTIST");
        info.Album = Comment(comments, "ALBUM");
        info.Track = LeadingNumber(Comment(comments, "TRACKNUMBER"));
        info.Date = Comment(comments, "DATE");
        info.Genre = Comment(comments, "GENRE");
        // Taggers write the comment under either name.
        info.Comment = Comment(comments, "COMMENT");
        if (info.Comment.isEmpty()) info.Comment = Comment(comments, "DESCRIPTION");
        if (comments->vendor) info.Vendor = QString::fromUtf8(comments->vendor);
    }
    return info;
}
