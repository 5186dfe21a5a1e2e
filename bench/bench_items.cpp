// Making a playlist item of a tagged file with its information read, against
// the tag or stream library opening the same file alone.
#include "model/FileItemKinds.h"
#include "model/FilePlaylistItem.h"
#include "support/AudioFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

constexpr int Rate = 44100;
constexpr std::int64_t ThreeMinutes = std::int64_t(Rate) * 180;

struct TItemFile {
    const char* Name;
    TTestAudioFormat Format;
};
const TItemFile Files[] = {
    {"cbr.mp3", TTestAudioFormat::Mp3},
    {"vbr-no-header.mp3", TTestAudioFormat::Mp3VbrNoHeader},
    {"tagged.ogg", TTestAudioFormat::OggVorbis},
};

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString PathOf(const TItemFile& file)
{
    return Folder().filePath(QString::fromLatin1(file.Name));
}

// Three-minute files with a title, an artist and, for MP3, the item's own
// XML frame, as a station's files carry them.
void WriteFiles()
{
    for (const TItemFile& file : Files) {
        const QString path = PathOf(file);
        WriteTestAudio(path, {file.Format, Rate, 2, ThreeMinutes},
                       {{QStringLiteral("TITLE"), QStringLiteral("Song")}, {QStringLiteral("ARTIST"), QStringLiteral("Band")}});
        if (file.Format == TTestAudioFormat::OggVorbis) continue;
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(true);
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription("Brondalo");
        frame->setText("<MP3File><Title>Song</Title><Artist>Band</Artist><Positions><Position><Type>1</Type>"
                       "<Value>5000000</Value><Default>1</Default></Position></Positions></MP3File>");
        tag->addFrame(frame);
        mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
    }
}

void BM_CreateFileItem(benchmark::State& state)
{
    const QString path = PathOf(Files[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(CreateFileItem(path, true));
    state.SetLabel(Files[state.range(0)].Name);
}
BENCHMARK(BM_CreateFileItem)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_LibraryAlone(benchmark::State& state)
{
    const TItemFile& file = Files[state.range(0)];
    const QByteArray path = QFile::encodeName(PathOf(file));
    for (auto _ : state) {
        if (file.Format == TTestAudioFormat::OggVorbis) {
            OggVorbis_File vorbis;
            if (ov_fopen(path.constData(), &vorbis) == 0) {
                benchmark::DoNotOptimize(ov_pcm_total(&vorbis, -1));
                ov_clear(&vorbis);
            }
        } else {
            TagLib::MPEG::File mpeg(path.constData(), true);
            benchmark::DoNotOptimize(mpeg.ID3v2Tag(false));
        }
    }
    state.SetLabel(file.Name);
}
BENCHMARK(BM_LibraryAlone)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    StartFileItemKinds();
    WriteFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
