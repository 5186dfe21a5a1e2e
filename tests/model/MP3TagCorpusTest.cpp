#include "model/FilePlaylistItem.h"
#include "support/ArchiveCorpus.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/ExternalTools.h"
#include "support/MutagenReference.h"
#include "support/QtPrinters.h"
#include "support/TagCorpus.h"
#include "support/TagWriteOracle.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString CorpusPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".mp3"));
}

} // namespace

// Every layout of the corpus, judged by mutagen: the item reads the title
// and artist mutagen reads, and after the item's write mutagen reads every
// frame it read before, the same; only the files that must be refused are.
TEST(MP3TagCorpus, MutagenReadsEveryFrameAgainAfterAWrite)
{
    const TTempDir corpus;
    const TTempDir work;
    const QStringList paths = WriteTagCorpus(corpus.Path());
    const std::map<QString, TMutagenView> views = MutagenRead(paths);
    QStringList mustBeRefused;
    for (const TTagCorpusFile& file : TagCorpusFiles()) {
        const QString path = CorpusPath(corpus.Path(), file.Name);
        if (file.Refused) mustBeRefused << path;
        // The corpus is made right: mutagen reads each ID3v2 layout.
        if (file.Name.startsWith(QLatin1String("v2"))) {
            SCOPED_TRACE(file.Name.toStdString());
            EXPECT_TRUE(views.at(path).Version.startsWith(QLatin1String("2.")));
            EXPECT_GE(views.at(path).Frames.size(), 4u);
        }
    }
    EXPECT_EQ(ExpectTagWritesKeepWhatMutagenReads(paths, work.Path()), mustBeRefused);
}

// The frames of older versions that the item knows nothing of keep their
// meaning: volume and equalisation frames, the recording dates of version
// 2.3, and the day and time that versions 2.2 and 2.3 keep in frames of
// their own; the tag stays in its version.
TEST(MP3TagCorpus, OlderVersionsKeepWhatTheItemDoesNotKnow)
{
    const struct {
        const char* Corpus;
        QString Version;
        QStringList Keys;
    } cases[] = {
        {"v23", QStringLiteral("2.3.0"),
         {"ID3 RVAD", "ID3 unknown EQUA 0", "ID3 TRDA", "ID3 TSIZ", "ID3 TDAT", "ID3 TIME", "ID3 TXXX:Other",
          "ID3 APIC:"}},
        {"v23-extended-10-crc", QStringLiteral("2.3.0"), {"ID3 TIT2", "ID3 TPE1", "ID3 RVAD", "ID3 TSIZ"}},
        // Mutagen names the frames of version 2.2 as version 2.3 does.
        {"v22", QStringLiteral("2.2.0"), {"ID3 RVAD", "ID3 TDAT", "ID3 TIME", "ID3 APIC:", "ID3 TXXX:Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Corpus);
        const TTempDir dir;
        const QString path = dir.File(QStringLiteral("Song.mp3"));
        for (const TTagCorpusFile& file : TagCorpusFiles())
            if (file.Name == QLatin1String(c.Corpus)) WriteFileBytes(path, file.Bytes);
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
        item->SetTitle(QStringLiteral("Ours"));
        item->WriteTags();
        const TMutagenView view = MutagenRead({path}).at(path);
        EXPECT_EQ(view.Version, c.Version);
        QStringList read;
        for (const auto& frame : view.Frames) read << frame.first;
        for (const QString& key : c.Keys) EXPECT_TRUE(view.Frames.count(key)) << key.toStdString() << " not in " << read.join(QLatin1Char(',')).toStdString();
        ASSERT_TRUE(view.Frames.count(QStringLiteral("ID3v24 TDRC")));
        EXPECT_TRUE(view.Frames.at(QStringLiteral("ID3v24 TDRC")).contains(QLatin1String("1997-02-01 09:30")))
            << view.Frames.at(QStringLiteral("ID3v24 TDRC")).toStdString();
        EXPECT_EQ(CreateFileItem(path, true)->GetTitle(), QStringLiteral("Ours"));
    }
}

// A version 2.3 tag with an extended header, of 6 bytes or of 10 with a
// check sum, is read, and a write keeps its frames for the item too.
TEST(MP3TagCorpus, ExtendedHeadersAreReadAndTheirFramesStay)
{
    for (const char* name : {"v23-extended-6", "v23-extended-10-crc", "v24-extended-crc"}) {
        SCOPED_TRACE(name);
        const TTempDir dir;
        const QString path = dir.File(QStringLiteral("Song.mp3"));
        for (const TTagCorpusFile& file : TagCorpusFiles())
            if (file.Name == QLatin1String(name)) WriteFileBytes(path, file.Bytes);
        const QString title = QString::fromUtf8(name).startsWith(QLatin1String("v24"))
                                  ? QStringLiteral("Corpus title \u00E9\U0001F3B5")
                                  : QStringLiteral("Corpus title");
        const QString artist = QString::fromUtf8(name).startsWith(QLatin1String("v24")) ? QStringLiteral("Corpus artist")
                                                                                         : QStringLiteral("K\u00FCnstler");
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
        EXPECT_EQ(item->GetTitle(), title);
        EXPECT_EQ(item->GetArtist(), artist);
        item->WriteTags();
        // The XML frame now speaks for the item; mutagen still reads the
        // tag's own title and artist.
        const TMutagenView view = MutagenRead({path}).at(path);
        EXPECT_EQ(view.Title, title);
        EXPECT_EQ(view.Artist, artist);
        EXPECT_EQ(CreateFileItem(path, true)->GetArtist(), artist);
    }
}

// A write changes only the tag at the start that the reader takes for the
// file's, ending before the audio: anything else is refused and the file
// stays as it was, byte for byte.
TEST(MP3TagCorpus, WritesThatCouldDamageTheAudioAreRefused)
{
    const std::map<QString, QString> reasons = {
        {QStringLiteral("refused-claims-more-than-the-file"), QStringLiteral("its ID3v2 tag claims more bytes than the file holds")},
        {QStringLiteral("refused-version-2.5"), QStringLiteral("its ID3v2 tag is of version 2.5, which this program does not write")},
        {QStringLiteral("refused-tag-after-audio"), QStringLiteral("it holds an ID3v2 tag after its start")},
        {QStringLiteral("refused-v22-compressed"), QStringLiteral("its ID3v2 tag is compressed")},
        {QStringLiteral("refused-tag-into-audio"), QStringLiteral("its ID3v2 tag reaches into the audio")},
        {QStringLiteral("refused-frame-past-the-end"), QStringLiteral("a frame of its ID3v2 tag runs past the tag's end")},
    };
    std::size_t checked = 0;
    for (const TTagCorpusFile& file : TagCorpusFiles()) {
        if (!file.Refused) continue;
        SCOPED_TRACE(file.Name.toStdString());
        ASSERT_TRUE(reasons.count(file.Name));
        const TTempDir dir;
        const QString path = dir.File(QStringLiteral("Song.mp3"));
        WriteFileBytes(path, file.Bytes);
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
        item->SetTitle(QStringLiteral("Ours"));
        EXPECT_EQ(ErrorText([&] { item->WriteTags(); }), "Unable to write to " + path + ": " + reasons.at(file.Name));
        EXPECT_EQ(ReadFileBytes(path), file.Bytes);
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        ++checked;
    }
    EXPECT_EQ(checked, reasons.size());
}

// The fuzzer's seeds and the inputs it found: each holds the fuzzer's
// oracle, and mutagen reads each the same after a write.
TEST(MP3TagCorpus, InputsTheFuzzerFoundHoldTheOracle)
{
    const QDir found(QStringLiteral(BRONDALO_SOURCE_DIR "/tests/fixtures/tag-write-fuzz"));
    const QStringList names = found.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    const TTempDir dir;
    QStringList paths;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        paths << found.filePath(name);
        EXPECT_EQ(TagWriteCaseFault(ReadFileBytes(paths.back()), dir.File(QStringLiteral("case.mp3"))), QString());
    }
    const TTempDir work;
    ExpectTagWritesKeepWhatMutagenReads(paths, work.Path());
}

// Files that other taggers made: lame, id3lib's id3v2, eyeD3 in both
// versions, and mutagen itself with chapters, synchronised lyrics, pictures
// and ratings, with its padding and without. Mutagen reads them all the
// same after the item's write.
TEST(MP3TagCorpus, FilesOfOtherTaggersKeepWhatMutagenReads)
{
    const TTempDir dir;
    const QString wav = dir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 22050});
    const QString plain = dir.File(QStringLiteral("plain.mp3"));
    RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, plain});
    const auto copy = [&](const QString& name) {
        const QString path = dir.File(name);
        WriteFileBytes(path, ReadFileBytes(plain));
        return path;
    };
    QStringList paths;
    paths << dir.File(QStringLiteral("lame.mp3"));
    RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--tt"), QStringLiteral("Lame title"),
                                     QStringLiteral("--ta"), QStringLiteral("Lame artist"), QStringLiteral("--add-id3v2"),
                                     wav, paths.back()});
    paths << copy(QStringLiteral("id3lib.mp3"));
    RunTool(QStringLiteral("id3v2"), {QStringLiteral("-t"), QStringLiteral("T"), QStringLiteral("-a"), QStringLiteral("A"),
                                      QStringLiteral("-y"), QStringLiteral("1997"), QStringLiteral("-c"),
                                      QStringLiteral("note"), paths.back()});
    for (const QString& version : {QStringLiteral("--to-v2.3"), QStringLiteral("--to-v2.4")}) {
        paths << copy(QStringLiteral("eyed3") + version + QStringLiteral(".mp3"));
        RunTool(QStringLiteral("eyeD3"), {QStringLiteral("--quiet"), version, QStringLiteral("-t"), QStringLiteral("Eye"),
                                          QStringLiteral("--user-text-frame"), QStringLiteral("Other:kept"), paths.back()});
    }
    const QString script = QStringLiteral(R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, COMM, TXXX, APIC, CHAP, CTOC, SYLT, TDRC, RVA2, POPM
tags = ID3()
tags.add(TIT2(encoding=1, text="Mutagen title \u00fc"))
tags.add(TPE1(encoding=1, text=["One", "Two"]))
tags.add(COMM(encoding=1, lang="eng", desc="", text="a comment"))
tags.add(TXXX(encoding=1, desc="Other", text="kept"))
tags.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\xff\xe0" * 50))
tags.add(CHAP(element_id="c1", start_time=0, end_time=250, sub_frames=[TIT2(encoding=1, text="Chapter")]))
tags.add(CTOC(element_id="toc", flags=3, child_element_ids=["c1"], sub_frames=[]))
tags.add(SYLT(encoding=1, lang="eng", format=2, type=1, desc="", text=[("la", 100)]))
tags.add(TDRC(encoding=0, text="1997-02-01 09:30"))
tags.add(RVA2(desc="track", channel=1, gain=-1.5, peak=0.5))
tags.add(POPM(email="someone", rating=5, count=3))
tags.save(sys.argv[1], v2_version=int(sys.argv[2]), padding=lambda info: int(sys.argv[3]))
)");
    for (const int version : {3, 4}) {
        for (const int padding : {0, 2000}) {
            paths << copy(QStringLiteral("mutagen-v%1-padding-%2.mp3").arg(version).arg(padding));
            RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, paths.back(),
                                                         QString::number(version), QString::number(padding)});
        }
    }
    const std::map<QString, TMutagenView> views = MutagenRead(paths);
    for (const QString& path : paths) EXPECT_GE(views.at(path).Frames.size(), 2u) << path.toStdString();
    const TTempDir work;
    EXPECT_EQ(ExpectTagWritesKeepWhatMutagenReads(paths, work.Path()), QStringList());
}

// The archive's files, made by other encoders and taggers, damaged, cut and
// joined: a tag write keeps what mutagen reads of each, and one it refuses
// leaves the file as it was.
TEST(MP3TagCorpus, TheArchiveKeepsWhatMutagenReadsThroughAWrite)
{
    QStringList paths;
    for (const TCorpusFile& file : ArchiveCorpus())
        if (file.Audio == TCorpusAudio::Mpeg) paths << file.Path;
    ASSERT_FALSE(paths.isEmpty());
    const TTempDir work;
    ExpectTagWritesKeepWhatMutagenReads(paths, work.Path());
}
