// Making a playlist item of a tagged file with its information read, against
// the tag or stream library opening the same file alone; and of a file whose
// item frame holds XML nested 60,000 deep, against a plain file of the same
// size.
#include "model/FileItemKinds.h"
#include "model/FilePlaylistItem.h"
#include "support/AudioFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <chrono>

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

const char* const ItemXml =
    "<MP3File><Title>Song</Title><Artist>Band</Artist><Positions><Position><Type>1</Type>"
    "<Value>5000000</Value><Default>1</Default></Position></Positions></MP3File>";

void AddItemFrame(TagLib::ID3v2::Tag& tag, const QByteArray& xml)
{
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription("Brondalo");
    frame->setText(TagLib::String(xml.constData(), TagLib::String::UTF8));
    tag.addFrame(frame);
}

void SaveTag(TagLib::MPEG::File& mpeg)
{
    mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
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
        AddItemFrame(*mpeg.ID3v2Tag(true), ItemXml);
        SaveTag(mpeg);
    }
}

// The same audio with an item frame of XML nested 60,000 deep (0.8 MB), and
// the plain item frame with either a cover or a text frame of another
// description of the same size beside it: the one that only looks at bytes,
// the other whose text the tag library decodes as it does the deep frame's.
enum class TTagFile { Deep, PlainWithCover, PlainWithText };

QString TagFilePath(TTagFile kind)
{
    return Folder().filePath(QStringLiteral("tag%1.mp3").arg(int(kind)));
}

void WriteTagFiles()
{
    const QByteArray deep = "<MP3File>" + QByteArray("<Deep>").repeated(60'000) + QByteArray("</Deep>").repeated(60'000)
                            + "</MP3File>";
    const QByteArray filler(deep.size() - qsizetype(qstrlen(ItemXml)), 'x');
    for (TTagFile kind : {TTagFile::Deep, TTagFile::PlainWithCover, TTagFile::PlainWithText}) {
        const QString path = TagFilePath(kind);
        WriteTestAudio(path, {TTestAudioFormat::Mp3, Rate, 2, ThreeMinutes});
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag& tag = *mpeg.ID3v2Tag(true);
        AddItemFrame(tag, kind == TTagFile::Deep ? deep : QByteArray(ItemXml));
        if (kind == TTagFile::PlainWithCover) {
            auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
            cover->setMimeType("image/jpeg");
            cover->setPicture(TagLib::ByteVector(filler.constData(), static_cast<unsigned int>(filler.size())));
            tag.addFrame(cover);
        } else if (kind == TTagFile::PlainWithText) {
            auto* text = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            text->setDescription("Notes");
            text->setText(TagLib::String(filler.constData(), TagLib::String::UTF8));
            tag.addFrame(text);
        }
        SaveTag(mpeg);
    }
}

double SecondsPerItem(const QString& path, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(CreateFileItem(path, true));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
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

// Reports the ratios to the plain files of the same size, read in the same
// run.
void BM_DeepTagItem(benchmark::State& state)
{
    const double withCover = SecondsPerItem(TagFilePath(TTagFile::PlainWithCover), 50);
    const double withText = SecondsPerItem(TagFilePath(TTagFile::PlainWithText), 20);
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        total += SecondsPerItem(TagFilePath(TTagFile::Deep), 1);
        ++runs;
    }
    const double perRun = runs > 0 ? total / double(runs) : 0;
    state.counters["ratio_to_plain_with_cover"] = perRun / withCover;
    state.counters["ratio_to_plain_with_text"] = perRun / withText;
}
BENCHMARK(BM_DeepTagItem)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    StartFileItemKinds();
    WriteFiles();
    WriteTagFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
