#include "model/FilePlaylistItem.h"
#include "support/ErrorText.h"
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
