#include "platform/mediainfo/OggVorbisInfo.h"

#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Closes what ov_open opened, the file included, on every path.
class TVorbisFile {
public:
    explicit TVorbisFile(const QString& fileName)
    {
        const TRegularFile file = OpenRegularFile(fileName);
        const int fd = file.Fd;
        FFd = fd;
        FSize = file.Status.st_size;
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
    // The end of the page that begins at offset; the file's end where the
    // page runs past it or none begins there.
    std::int64_t PageEnd(std::int64_t offset) const;

private:
    OggVorbis_File FFile{};
    // The descriptor under the library's stream, read at an offset only.
    int FFd = -1;
    std::int64_t FSize = 0;
};

std::int64_t TVorbisFile::PageEnd(std::int64_t offset) const
{
    unsigned char header[27 + 255];
    const ssize_t count = pread(FFd, header, sizeof header, off_t(offset));
    if (count < 27 || std::memcmp(header, "OggS", 4) != 0 || count < 27 + header[26]) return FSize;
    std::int64_t end = offset + 27 + header[26];
    for (int segment = 0; segment < header[26]; ++segment) end += header[27 + segment];
    return std::min(end, FSize);
}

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

// Bit/s over the whole file: the pages after each part's headers over the
// playing time. ov_bitrate ends the last part where its last page begins,
// which leaves out that page: in a short file, all of its audio.
long AverageBitRate(TVorbisFile& file)
{
    OggVorbis_File* vf = file.Get();
    const double seconds = ov_time_total(vf, -1);
    if (!vf->offsets || !vf->dataoffsets || vf->links < 1 || !(seconds > 0)) return 0;
    std::int64_t bytes = 0;
    for (int link = 0; link < vf->links; ++link) {
        const std::int64_t partEnd =
            link + 1 < vf->links ? std::int64_t(vf->offsets[link + 1]) : file.PageEnd(vf->offsets[vf->links]);
        bytes += std::max<std::int64_t>(0, partEnd - vf->dataoffsets[link]);
    }
    return long(double(bytes) * 8.0 / seconds + 0.5);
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
    info.AverageBitRate = AverageBitRate(file);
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
