/*
 * Runs mutagen in a Python child process as an outside reader of MP3 tags, and compares it with
 * the item's own reading and writing. MutagenRead passes every path to one run of the embedded
 * script and turns its JSON output into TMutagenView records keyed by path.
 * ExpectTagWritesKeepWhatMutagenReads copies each MP3 into the folder and reads all copies once.
 * It then has the item read, retitle and write each copy, reads all copies once more, and compares
 * the two reads frame by frame.
 */
#include "support/MutagenReference.h"

#include "model/FilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "support/QtPrinters.h"
#include "support/TagWriteOracle.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Debian's interpreter, which the package's module is installed for.
const QString Python = QStringLiteral("/usr/bin/python3");

// Each file is read as ID3 twice: as stored, and translated to version 2.4, with each key prefixed
// to match. Title and artist come from a read that skips ID3v1, and APEv2 items are added under
// "APE ". A file that fails any of these reads simply lacks those entries.
const char* const Script = R"(
import json, sys
from mutagen.id3 import ID3
from mutagen.apev2 import APEv2
out = {}
for path in sys.argv[1:]:
    view = {"frames": {}}
    for translate, prefix in ((False, "ID3 "), (True, "ID3v24 ")):
        try:
            tags = ID3(path, translate=translate)
            view["version"] = ".".join(str(part) for part in tags.version)
            for key, frame in tags.items():
                view["frames"][prefix + key] = repr(frame)
            # Frames mutagen keeps as bytes, since it cannot read them.
            for number, frame in enumerate(tags.unknown_frames):
                name = frame[:4].decode("latin-1").rstrip("\0")
                view["frames"]["%sunknown %s %d" % (prefix, name, number)] = frame.hex()
        except Exception:
            pass
    try:
        tags = ID3(path, load_v1=False)
        if "TIT2" in tags:
            view["title"] = " ".join(str(text) for text in tags["TIT2"].text)
        if "TPE1" in tags:
            view["artist"] = str(tags["TPE1"].text[0])
    except Exception:
        pass
    try:
        for key, value in APEv2(path).items():
            view["frames"]["APE " + key] = repr(value)
    except Exception:
        pass
    out[path] = view
json.dump(out, sys.stdout)
)";

// Set on each copy before its write, and expected back from a fresh read whenever the write was
// not refused.
const QString CheckTitle = QStringLiteral("Written by the reference check");

} // namespace

bool IsMutagenXmlFrame(const QString& key)
{
    // Matches that frame under either prefix, since the name ends each key.
    return key.endsWith(QLatin1String(" TXXX:Brondalo"));
}

std::map<QString, TMutagenView> MutagenRead(const QStringList& paths)
{
    std::map<QString, TMutagenView> views;
    QProcess process;
    // The script is passed with -c, and the paths follow it as sys.argv[1:].
    process.start(Python, QStringList{QStringLiteral("-c"), QString::fromUtf8(Script)} + paths);
    EXPECT_TRUE(process.waitForStarted()) << "python3 is missing: run scripts/setup";
    process.closeWriteChannel();
    // -1 waits with no time limit, since one run reads every file.
    EXPECT_TRUE(process.waitForFinished(-1));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << "python3-mutagen is missing (run scripts/setup): "
                                     << process.readAllStandardError().toStdString();
    // Output that is not a JSON object reads as an empty object, so no views are made.
    const QJsonObject all = QJsonDocument::fromJson(output).object();
    for (auto file = all.begin(); file != all.end(); ++file) {
        const QJsonObject object = file.value().toObject();
        // operator[] creates the view, so every file named in the output gets one, even one with
        // no frames.
        TMutagenView& view = views[file.key()];
        view.Version = object.value(QStringLiteral("version")).toString();
        const QJsonObject frames = object.value(QStringLiteral("frames")).toObject();
        for (auto frame = frames.begin(); frame != frames.end(); ++frame) view.Frames[frame.key()] = frame.value().toString();
        // Left unset when the script found no such frame, so the comparisons below can skip it.
        if (object.contains(QStringLiteral("title"))) view.Title = object.value(QStringLiteral("title")).toString();
        if (object.contains(QStringLiteral("artist"))) view.Artist = object.value(QStringLiteral("artist")).toString();
    }
    return views;
}

QStringList ExpectTagWritesKeepWhatMutagenReads(const QStringList& paths, const QString& folder)
{
    QStringList originals;
    QStringList copies;
    for (const QString& path : paths) {
        // Only files whose suffix is mp3, in any letter case, are checked.
        if (QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0) continue;
        // The copy's name is its index among the copies followed by the original file name. For
        // example, the third MP3, a/x.mp3, becomes folder/2-x.mp3, so two originals with the same
        // file name do not collide.
        const QString copy = QDir(folder).filePath(QString::number(copies.size()) + QStringLiteral("-") +
                                                   QFileInfo(path).fileName());
        EXPECT_TRUE(QFile::copy(path, copy)) << path.toStdString();
        originals << path;
        copies << copy;
    }
    // Read before any write, as the baseline for every copy.
    const std::map<QString, TMutagenView> before = MutagenRead(copies);
    QStringList refused;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(originals[i].toStdString());
        const QString& copy = copies[i];
        const TMutagenView& view = before.at(copy);
        // The bytes as they were before the write, for TagWriteFault to compare against.
        const QByteArray bytes = ReadFileBytes(copy);
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(copy, true);
        // An empty title from mutagen is not compared, and neither field is compared when the file
        // holds the XML frame.
        const bool hasXmlFrame = std::any_of(view.Frames.begin(), view.Frames.end(),
                                             [](const auto& frame) { return IsMutagenXmlFrame(frame.first); });
        if (!hasXmlFrame) {
            if (view.Title && !view.Title->isEmpty()) {
                EXPECT_EQ(item->GetTitle(), *view.Title);
            }
            if (view.Artist) {
                EXPECT_EQ(item->GetArtist(), *view.Artist);
            }
        }
        item->SetTitle(CheckTitle);
        bool wasRefused = false;
        try {
            item->WriteTags();
        } catch (const EBrondalo& error) {
            wasRefused = true;
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Unable to write to ") + copy + ": "))
                << error.what();
        }
        // TagWriteFault gets both byte images and whether the write was refused; an empty string
        // means it found nothing wrong.
        EXPECT_EQ(TagWriteFault(bytes, ReadFileBytes(copy), wasRefused), QString());
        if (wasRefused) {
            refused << originals[i];
        } else {
            // A fresh item read from the file shows that the title reached the disk and not only
            // the item in memory.
            EXPECT_EQ(CreateFileItem(copy, true)->GetTitle(), CheckTitle);
        }
    }
    const std::map<QString, TMutagenView> after = MutagenRead(copies);
    for (qsizetype i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(originals[i].toStdString());
        const TMutagenView& old = before.at(copies[i]);
        const TMutagenView& now = after.at(copies[i]);
        // The version is compared only when it was an ID3v2 version ("2.x"); for ID3v1 alone, or
        // no ID3 tag, it is not checked.
        if (old.Version.startsWith(QLatin1String("2."))) {
            EXPECT_EQ(now.Version, old.Version);
        }
        // Frames that appear only in the new read are allowed. Every old frame except the item's
        // XML frame must still be there with the same repr.
        for (const auto& [key, value] : old.Frames) {
            if (IsMutagenXmlFrame(key)) continue;
            const auto found = now.Frames.find(key);
            if (found == now.Frames.end()) {
                ADD_FAILURE() << key.toStdString() << " is lost";
            } else {
                EXPECT_EQ(found->second, value) << key.toStdString();
            }
        }
    }
    return refused;
}
