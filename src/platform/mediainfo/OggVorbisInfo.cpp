#include "platform/mediainfo/OggVorbisInfo.h"

#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

// Closes what ov_open opened, the file included, on every path.
class TVorbisFile {
public:
    explicit TVorbisFile(const QString& fileName)
    {
        const int fd = OpenRegularFile(fileName).Fd;
        FILE* stream = fdopen(fd, "rb");
        if (!stream) {
            close(fd);
            throw EBrondalo(QStringLiteral("%1: cannot be read").arg(fileName));
        }
        // A failing ov_open leaves the file to its caller.
        if (ov_open(stream, &FFile, nullptr, 0) != 0) {
            std::fclose(stream);
            throw EBrondalo(QStringLiteral("%1: not an Ogg Vorbis file").arg(fileName));
        }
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

// The parts of a chained file may differ in sample rate: each part's
// samples count at its own rate.
std::int64_t ChainDurationTicks(OggVorbis_File* file)
{
    std::int64_t ticks = 0;
    for (long link = 0; link < ov_streams(file); ++link) {
        const vorbis_info* part = ov_info(file, int(link));
        const ogg_int64_t samples = ov_pcm_total(file, int(link));
        if (part && part->rate > 0 && samples > 0)
            ticks += std::int64_t(static_cast<__int128>(samples) * 10'000'000 / part->rate);
    }
    return ticks;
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
    info.DurationTicks = ChainDurationTicks(file.Get());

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
