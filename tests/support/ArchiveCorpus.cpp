/*
 * Builds, once per process and in a temporary folder, a corpus of MPEG, Ogg Vorbis and WAV files
 * for tests, with a TCorpusFile describing each one. sox first writes the tones. External encoders
 * and taggers turn them into files, and further files are assembled byte by byte, damaged, cut
 * short or joined from earlier ones. TCorpusBuilder runs the tools and writes the files, and it
 * records each file's name, path, how it was made, audio type, whether its stream is refused, its
 * reference file and the frames its damage destroyed. Order matters, because later steps read
 * earlier files by name through Find and BytesOf. ArchiveCorpus builds everything under
 * std::call_once and returns the same vector on every call.
 */
#include "support/ArchiveCorpus.h"

#include "platform/core/Errors.h"
#include "support/ExternalTools.h"
#include "support/ReferenceDecode.h"
#include "support/TagBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <mutex>

namespace {

// Throws EBrondalo naming the path if the file cannot be opened.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw EBrondalo(path + QStringLiteral(": cannot be read"));
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write fails the same way as a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EBrondalo(path + QStringLiteral(": cannot be written"));
}

class TCorpusBuilder {
public:
    explicit TCorpusBuilder(const QString& folder) : FFolder(folder) {}

    // A tone per channel, made by sox; the same at every run (sox dithers
    // with a seed of the time unless told to repeat itself).
    QString Source(const QString& name, int rate, int channels, const QString& seconds)
    {
        const QString path = FFolder + u'/' + name + QStringLiteral(".wav");
        // "-n" makes sox synthesise without an input file. The output is 16-bit at the given rate
        // and channel count, with seconds as text such as "4.5".
        QStringList arguments = {"-R", "-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b", "16",
                                 path, "synth", seconds, "sine", "440"};
        // With two channels the second gets 660 Hz, while a mono tone is 440 Hz only.
        if (channels > 1) arguments << "sine" << "660";
        RunToolOrRaise(QStringLiteral("sox"), arguments);
        return path;
    }

    // A file a tool writes: the arguments name the output as {out}.
    void Tool(const QString& name, TCorpusAudio audio, const QString& program, QStringList arguments)
    {
        // The output path follows from the name and the audio type, for example name.ogg for
        // OggVorbis.
        const QString path = PathOf(name, audio);
        QStringList shown;
        for (QString& argument : arguments) {
            // Every {out} becomes the real path. The description keeps only the last path segment
            // of each argument, so "/tmp/x/stereo-44k.wav" is shown as "stereo-44k.wav".
            argument.replace(QStringLiteral("{out}"), path);
            shown << argument.section(u'/', -1);
        }
        RunToolOrRaise(program, arguments);
        // A tool's file is its own reference, is not refused, and has no destroyed frames.
        Files.push_back({name, path, program + u' ' + shown.join(u' '), audio, false, path, 0});
    }

    // A copy of another file whose tags a tagging tool then changes.
    void Retagged(const QString& name, const QString& from, const QString& program, const QStringList& arguments)
    {
        // Copies the source file under the new name (always .mp3, since Bytes defaults to Mpeg).
        // The tagging tool then gets that copy's path, taken from the record Bytes just appended,
        // as its last argument.
        Bytes(name, program + u' ' + arguments.join(u' ') + QStringLiteral(" on ") + from, BytesOf(from));
        RunToolOrRaise(program, arguments + QStringList{Files.back().Path});
    }

    // A file built or changed byte by byte.
    void Bytes(const QString& name, const QString& howMade, const QByteArray& bytes,
               TCorpusAudio audio = TCorpusAudio::Mpeg)
    {
        // Nothing in Bytes checks whether the name was used before.
        const QString path = PathOf(name, audio);
        WriteAll(path, bytes);
        Files.push_back({name, path, howMade, audio, false, path, 0});
    }

    // A copy of a file whose damage cost it some frames: the undamaged
    // file is the reference.
    void Damaged(const QString& name, const QString& howMade, const QByteArray& bytes, const TCorpusFile& original,
                 int framesDestroyed)
    {
        Bytes(name, howMade + QStringLiteral(" in ") + original.Name, bytes, original.Audio);
        // The damaged copy is compared with the undamaged original's reference, with
        // framesDestroyed frames allowed to be missing.
        Files.back().ReferencePath = original.ReferencePath;
        Files.back().FramesDestroyed = framesDestroyed;
    }

    // A file whose reference is a copy without what confuses FFmpeg's
    // count, where a decoder that steps over tags plays the same.
    void WithReference(const QString& name, const QString& howMade, const QByteArray& bytes,
                       const QByteArray& referenceBytes)
    {
        // The reference is written beside the file as reference-<name>.mp3.
        const QString reference = FFolder + QStringLiteral("/reference-") + name + QStringLiteral(".mp3");
        WriteAll(reference, referenceBytes);
        Bytes(name, howMade, bytes);
        Files.back().ReferencePath = reference;
    }

    void Refuse(const QString& name)
    {
        // Marks every file with that name.
        for (TCorpusFile& file : Files)
            if (file.Name == name) file.StreamRefused = true;
    }

    TCorpusFile Find(const QString& name) const
    {
        // Returns a copy of the first file with that name and throws if there is none, so a later
        // step can rely only on names added before it.
        for (const TCorpusFile& file : Files)
            if (file.Name == name) return file;
        throw EBrondalo(QStringLiteral("no corpus file ") + name);
    }

    // Reads the file back from disk each time, so a Retagged file yields its tagged bytes.
    QByteArray BytesOf(const QString& name) const { return ReadAll(Find(name).Path); }

    std::vector<TCorpusFile> Files;

private:
    QString PathOf(const QString& name, TCorpusAudio audio) const
    {
        // Any audio type other than Mpeg and OggVorbis gets ".wav".
        const char* extension = audio == TCorpusAudio::Mpeg        ? ".mp3"
                                : audio == TCorpusAudio::OggVorbis ? ".ogg"
                                                                   : ".wav";
        return FFolder + u'/' + name + QLatin1String(extension);
    }

    QString FFolder;
};

// Where each frame of an undamaged file begins, as FFmpeg's demuxer
// finds them.
std::vector<std::int64_t> FrameOffsets(const TCorpusFile& file)
{
    // Throws when the demuxer finds fewer than ten frames.
    std::vector<std::int64_t> offsets = DemuxAudio(file.Path).Offsets;
    if (offsets.size() < 10) throw EBrondalo(file.Path + QStringLiteral(": too few frames to damage"));
    return offsets;
}

QByteArray Inserted(QByteArray bytes, std::int64_t offset, const QByteArray& insertion)
{
    // bytes is taken by value, so the caller's array is left as it was.
    return bytes.insert(qsizetype(offset), insertion);
}

// A frame of the stream in the first frame's header, all zeros after its
// header (silence), carrying a VBRI header that counts the frames after it.
QByteArray WithVbriHeader(const QByteArray& frames, std::int64_t firstLength, int frameCount)
{
    // The new frame copies the first frame's 4 header bytes and is padded with zeros to
    // firstLength, the distance between the first two frame offsets.
    QByteArray frame = frames.left(4) + QByteArray(qsizetype(firstLength) - 4, '\0');
    // Two bytes, high byte first. For example 1105 becomes 0x04 0x51.
    const auto be16 = [](int value) { return QByteArray(1, char(value >> 8)) + char(value & 0xFF); };
    // The byte count covers the new frame plus all of frames, and the frame count comes from the
    // caller.
    const QByteArray vbri = QByteArray("VBRI") + be16(1) + be16(1105) + be16(75)
                            + BigEndian32(std::uint32_t(frame.size() + frames.size()))
                            + BigEndian32(std::uint32_t(frameCount))
                            + be16(0) + be16(1) + be16(2) + be16(1);
    // Overwrites bytes from offset 36 on, so the frame keeps its length.
    frame.replace(36, vbri.size(), vbri);
    // The VBRI frame goes in front of the whole stream.
    return frame + frames;
}

// Layer I at 48 kHz and 128 kbit/s, stereo: 128 bytes a frame, none padded;
// all zeros after the header is silence.
QByteArray LayerOneFrames(int count)
{
    // 437 frames make 437 * 128 = 55,936 bytes.
    const QByteArray frame = QByteArray("\xFF\xFF\x44\x04", 4) + QByteArray(124, '\0');
    return frame.repeated(count);
}

// A JPEG's first bytes before noise: enough for lame to take it as a
// picture.
constexpr qsizetype CoverSize = 20 * 1024;
QByteArray FakeJpeg(qsizetype size)
{
    // The result is 11 header bytes followed by size bytes of noise, 20,491 bytes in all for
    // CoverSize.
    return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + Noise(size, 777);
}

// The body of an ID3v2.3 or 2.4 picture frame holding the bytes.
QByteArray PictureOf(const QByteArray& image)
{
    return QByteArray("\0image/jpeg\0\x03\0", 14) + image;
}

QByteArray TitleArtistComment(int version, const QString& title)
{
    // A comment frame body: encoding byte 0, language "eng", an empty description ended by a zero
    // byte, and then the text.
    const QByteArray comment = QByteArray(1, '\0') + "eng" + '\0' + "Brondalo cue=500000";
    // Version 2 uses the three-letter frame ids and the other versions the four-letter ones.
    return Id3v2TextFrame(version, version == 2 ? "TT2" : "TIT2", title)
           + Id3v2TextFrame(version, version == 2 ? "TP1" : "TPE1", QStringLiteral("Band"))
           + Id3v2Frame(version, version == 2 ? "COM" : "COMM", comment);
}

// The checksum of an Ogg page, taken with its own checksum field zeroed.
std::uint32_t OggPageChecksum(const QByteArray& page)
{
    // CRC-32 with polynomial 0x04C11DB7, starting from 0, taken most significant bit first. Each
    // byte is XORed into the top 8 bits and then shifted out bit by bit.
    std::uint32_t crc = 0;
    for (const char byte : page) {
        crc ^= std::uint32_t(static_cast<unsigned char>(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The file with the nominal bit rate of its identification header, in
// the first page, set to value, and that page's checksum made anew.
QByteArray WithNominalBitRate(QByteArray ogg, std::int32_t value)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(ogg[i]); };
    // Byte 26 of a page header counts the segments, and the lacing table follows from byte 27.
    const int segments = byte(26);
    // The first packet begins right after the lacing table. The page size adds the lacing values,
    // so one segment of 30 bytes gives packet 28 and page size 58.
    const qsizetype packet = 27 + segments;
    qsizetype pageSize = packet;
    for (int i = 0; i < segments; ++i) pageSize += byte(27 + i);
    // "\x01vorbis", version, channels, rate, upper bit rate, then nominal.
    ogg.replace(packet + 7 + 4 + 1 + 4 + 4, 4, LittleEndian32(std::uint32_t(value)));
    // The checksum field at bytes 22 to 25 must be zero while the checksum is taken, and the
    // result is then written into it.
    ogg.replace(22, 4, QByteArray(4, '\0'));
    ogg.replace(22, 4, LittleEndian32(OggPageChecksum(ogg.left(pageSize))));
    return ogg;
}

// What the tools write, each from one of the tones.
struct TTones {
    QString Stereo;  // 4.5 s at 44.1 kHz: 174 frames of MPEG-1 layer III
    QString Longer;  // 12.5 s at 44.1 kHz
    QString Stereo48, Mono32, Mono22, Mono16, Mono8;  // 3.5 s each
};

// Retagged reads lame-cbr128 and lame-v4, and Refuse marks lame-freeformat-400, so each of those
// steps must come after the Tool call that makes its file.
void AddToolFiles(TCorpusBuilder& corpus, const TTones& tones, const QString& cover)
{
    const TCorpusAudio mpeg = TCorpusAudio::Mpeg;
    const TCorpusAudio vorbis = TCorpusAudio::OggVorbis;
    const QString out = QStringLiteral("{out}");
    // Names ending in "noinfo" pass -t, which keeps lame from writing its info frame.
    corpus.Tool("lame-cbr128-noinfo", mpeg, "lame", {"--quiet", "-b", "128", "-t", tones.Stereo, out});
    corpus.Tool("lame-cbr128", mpeg, "lame", {"--quiet", "-b", "128", tones.Stereo, out});
    corpus.Tool("lame-v4", mpeg, "lame", {"--quiet", "-V", "4", tones.Stereo, out});
    corpus.Tool("lame-v4-noinfo", mpeg, "lame", {"--quiet", "-V", "4", "-t", tones.Stereo, out});
    corpus.Tool("lame-cbr128-noinfo-long", mpeg, "lame", {"--quiet", "-b", "128", "-t", tones.Longer, out});
    corpus.Tool("lame-v5-mono", mpeg, "lame", {"--quiet", "-V", "5", "-m", "m", tones.Stereo, out});
    corpus.Tool("lame-mpeg2-mono", mpeg, "lame", {"--quiet", "-b", "48", tones.Mono22, out});
    corpus.Tool("lame-mpeg25-mono", mpeg, "lame", {"--quiet", "-b", "16", "-t", tones.Mono8, out});
    corpus.Tool("lame-abr96-32k", mpeg, "lame", {"--quiet", "--abr", "96", tones.Mono32, out});
    corpus.Tool("lame-tagged", mpeg, "lame",
                {"--quiet", "-b", "128", "--add-id3v2", "--tt", "Song", "--ta", "Band", "--tc", "Brondalo cue=500000",
                 tones.Stereo, out});
    corpus.Tool("lame-v4-picture", mpeg, "lame",
                {"--quiet", "-V", "4", "--id3v2-only", "--ti", cover, "--tt", "Cover", tones.Stereo, out});
    corpus.Tool("twolame-l2-192", mpeg, "twolame", {"--quiet", "-b", "192", tones.Stereo48, out});
    corpus.Tool("twolame-l2-mono-crc", mpeg, "twolame", {"--quiet", "-m", "m", "-b", "64", "-p", tones.Mono32, out});
    corpus.Tool("twolame-l2-vbr", mpeg, "twolame", {"--quiet", "-v", "-V", "5", tones.Stereo, out});
    corpus.Tool("twolame-mpeg2-16k", mpeg, "twolame", {"--quiet", "-m", "m", "-b", "32", tones.Mono16, out});
    // The shared ffmpeg prefix ends with "-i", so each call's first extra argument is the input.
    const QStringList ffmpeg = {"-v", "error", "-y", "-i"};
    corpus.Tool("ffmpeg-cbr128", mpeg, "ffmpeg",
                ffmpeg + QStringList{tones.Stereo, "-c:a", "libmp3lame", "-b:a", "128k", out});
    corpus.Tool("ffmpeg-vbr-id3v23", mpeg, "ffmpeg",
                ffmpeg + QStringList{tones.Stereo, "-c:a", "libmp3lame", "-q:a", "2", "-id3v2_version", "3",
                                     "-metadata", "title=Song", "-metadata", "artist=Band", out});
    corpus.Tool("ffmpeg-cbr160-noxing", mpeg, "ffmpeg",
                ffmpeg + QStringList{tones.Stereo, "-c:a", "libmp3lame", "-b:a", "160k", "-write_xing", "0",
                                     "-id3v2_version", "0", out});
    corpus.Tool("ffmpeg-mp2-256", mpeg, "ffmpeg",
                ffmpeg + QStringList{tones.Stereo48, "-c:a", "mp2", "-b:a", "256k", "-f", "mp2", out});
    // Tags that id3lib (id3v2) and eyeD3 write into lame's files.
    corpus.Retagged("id3v2-tool-tagged", "lame-cbr128", "id3v2", {"-t", "Song", "-a", "Band"});
    corpus.Retagged("eyed3-v24-tagged", "lame-v4", "eyeD3",
                    {"--quiet", "--no-color", "--to-v2.4", "-t", "Song", "-a", "Band"});
    corpus.Tool("lame-freeformat-400", mpeg, "lame", {"--quiet", "--freeformat", "-b", "400", tones.Stereo, out});
    // Flags the free-format file as StreamRefused.
    corpus.Refuse("lame-freeformat-400");

    corpus.Tool("oggenc-q3", vorbis, "oggenc", {"-Q", "-q", "3", "-o", out, tones.Stereo});
    corpus.Tool("oggenc-8k-mono", vorbis, "oggenc", {"-Q", "-o", out, tones.Mono8});
    corpus.Tool("oggenc-managed-64", vorbis, "oggenc", {"-Q", "--managed", "-b", "64", "-o", out, tones.Longer});
    corpus.Tool("sox-vorbis-22k", vorbis, "sox", {"-R", tones.Mono22, out});
    corpus.Tool("ffmpeg-vorbis-48k", vorbis, "ffmpeg",
                ffmpeg + QStringList{tones.Stereo48, "-c:a", "libvorbis", "-q:a", "4", out});
    // WAV files copied or converted by sox, also as a 24-bit and a 32-bit float variant.
    corpus.Tool("sox-pcm16", TCorpusAudio::Wav, "sox", {"-R", tones.Stereo, out});
    corpus.Tool("sox-pcm24", TCorpusAudio::Wav, "sox", {"-R", tones.Stereo48, "-b", "24", out});
    corpus.Tool("sox-float32", TCorpusAudio::Wav, "sox", {"-R", tones.Mono22, "-e", "floating-point", "-b", "32", out});
}

// Layouts no tool here writes, byte by byte.
void AddBuiltFiles(TCorpusBuilder& corpus)
{
    // Several built files use these bytes. They start at a frame with no tag, as the VBRI step
    // takes the first frame's length from the first two offsets.
    const QByteArray frames = corpus.BytesOf("lame-cbr128-noinfo");
    const std::vector<std::int64_t> offsets = FrameOffsets(corpus.Find("lame-cbr128-noinfo"));
    // The count is the number of frames after the VBRI frame.
    const QByteArray vbri = WithVbriHeader(frames, offsets[1] - offsets[0], int(offsets.size()));
    corpus.Bytes("vbri", "a VBRI frame before lame-cbr128-noinfo", vbri);
    // Keeps the first half of the bytes, rounded down.
    corpus.Bytes("vbri-cut", "vbri cut in half", vbri.left(vbri.size() / 2));
    corpus.Bytes("layer1-48k", "437 silent Layer I frames, 48 kHz, 128 kbit/s", LayerOneFrames(437));
    corpus.Bytes("id3v22", "an ID3v2.2 tag (TT2, TP1, COM) before lame-cbr128-noinfo",
                 Id3v2Tag(2, 0, TitleArtistComment(2, "Song 2.2")) + frames);
    // Flag 0x40 marks an extended header, which here declares itself as 10 bytes.
    corpus.Bytes("id3v23-extended-crc", "an ID3v2.3 tag with a 10-byte extended header (CRC) before lame-cbr128-noinfo",
                 Id3v2Tag(3, 0x40, BigEndian32(10) + QByteArray("\x80\x00", 2) + BigEndian32(0)
                                       + BigEndian32(0x1234abcd) + TitleArtistComment(3, "Song ext10"))
                     + frames);
    corpus.Bytes("id3v23-extended",
                 "an ID3v2.3 tag with a 6-byte extended header and padding before lame-cbr128-noinfo",
                 Id3v2Tag(3, 0x40, BigEndian32(6) + QByteArray(2, '\0') + BigEndian32(64)
                                       + TitleArtistComment(3, "Song ext6") + QByteArray(64, '\0'))
                     + frames);
    corpus.Bytes("id3v24-extended", "an ID3v2.4 tag with an extended header before lame-cbr128-noinfo",
                 Id3v2Tag(4, 0x40, SyncSafe(6) + QByteArray("\x01\x00", 2) + TitleArtistComment(4, "Song ext24"))
                     + frames);
    corpus.Bytes("id3v24-footer", "an ID3v2.4 tag with its footer before lame-cbr128-noinfo",
                 Id3v2Tag(4, 0x10, TitleArtistComment(4, "Song footer")) + frames);
    // 6 bytes repeated 500 times makes a 3000-byte picture full of 0xFF bytes, which
    // unsynchronising has to change.
    const QByteArray syncLike = QByteArray("\xFF\xFB\x90\x64\xFF\xE0", 6).repeated(500);
    corpus.Bytes("id3v23-unsynchronised",
                 "an unsynchronised ID3v2.3 tag with a picture of sync-like bytes before lame-cbr128-noinfo",
                 Id3v2Tag(3, 0x80,
                          Unsynchronise(TitleArtistComment(3, "Song unsync")
                                        + Id3v2Frame(3, "APIC", PictureOf(syncLike))))
                     + frames);
    // FFmpeg's demuxer takes the picture and the lyrics after the audio
    // for frames of junk: the reference is the audio alone.
    corpus.WithReference("appended-id3v24", "lame-cbr128-noinfo with an ID3v2.4 tag and its footer appended",
                         frames + AppendedId3v2(30 * 1024), frames);
    corpus.Bytes("ape-id3v1", "lame-cbr128-noinfo with an APE tag and an ID3v1 tag", frames + ApeTag() + Id3v1());
    corpus.WithReference("lyrics3-id3v1", "lame-cbr128-noinfo with a Lyrics3 block and an ID3v1 tag",
                         frames + Lyrics3(), frames);
    const QByteArray leadingTag = Id3v2Tag(3, 0, TitleArtistComment(3, "Song beyond"));
    corpus.Bytes("zeros-100k-before-audio", "an ID3v2.3 tag, 100 kB of zeros, lame-cbr128-noinfo",
                 leadingTag + QByteArray(100 * 1024, '\0') + frames);
    // One byte more than 256 kB of zeros, while the 100 kB file above is not refused. This one is
    // marked refused on the next line.
    corpus.Bytes("zeros-256k-before-audio", "an ID3v2.3 tag (TIT2, TPE1, COMM), 256 kB of zeros, lame-cbr128-noinfo",
                 leadingTag + QByteArray(256 * 1024 + 1, '\0') + frames);
    corpus.Refuse("zeros-256k-before-audio");
    corpus.Bytes("ogg-nominal-unset", "oggenc-managed-64 with its nominal bit rate set to -6",
                 WithNominalBitRate(corpus.BytesOf("oggenc-managed-64"), -6), TCorpusAudio::OggVorbis);
}

// Damaged, as broken copies and disks leave them.
void AddDamagedFiles(TCorpusBuilder& corpus)
{
    const TCorpusFile longer = corpus.Find("lame-cbr128-noinfo-long");
    QByteArray flipped = corpus.BytesOf(longer.Name);
    // The byte after frame 231's start. Masking with 0x7F clears its top bit and costs one frame.
    const qsizetype syncByte = qsizetype(FrameOffsets(longer)[231] + 1);
    flipped[syncByte] = char(flipped[syncByte] & 0x7F);
    corpus.Damaged("flipped-sync-bit", "a sync bit of frame 231 flipped", flipped, longer, 1);

    const TCorpusFile cbr = corpus.Find("lame-cbr128-noinfo");
    const QByteArray frames = corpus.BytesOf(cbr.Name);
    const std::vector<std::int64_t> offsets = FrameOffsets(cbr);
    // Each call copies the frames and zeros the 4 bytes at offset, leaving the size unchanged.
    const auto zeroed = [&](std::int64_t offset) {
        QByteArray bytes = frames;
        return bytes.replace(qsizetype(offset), 4, QByteArray(4, '\0'));
    };
    corpus.Damaged("zeroed-header", "the 4 header bytes of frame 80 zeroed", zeroed(offsets[80]), cbr, 1);
    // Zeroes the 4 bytes at byte 0.
    corpus.Damaged("zeroed-first-header", "the first frame's header zeroed", zeroed(0), cbr, 1);
    corpus.Damaged("zeroed-last-header", "the last frame's header zeroed", zeroed(offsets.back()), cbr, 1);
    // Inserted bytes destroy no frame, so the reference must decode in full.
    corpus.Damaged("noise-in-frame", "100 random bytes inserted 200 bytes into frame 40",
                   Inserted(frames, offsets[40] + 200, Noise(100, 40)), cbr, 0);
    corpus.Damaged("noise-between-frames", "100 random bytes inserted before frame 40",
                   Inserted(frames, offsets[40], Noise(100, 41)), cbr, 0);
    corpus.Damaged("zero-hole", "2 kB of zeros inserted before frame 100",
                   Inserted(frames, offsets[100], QByteArray(2048, '\0')), cbr, 0);
    for (const char* name : {"lame-v4-noinfo", "twolame-l2-192"}) {
        const TCorpusFile original = corpus.Find(name);
        QByteArray bytes = corpus.BytesOf(name);
        // Writes 0xEF at frame 50's first byte. The file is named after the original with
        // "-flipped" added.
        bytes[qsizetype(FrameOffsets(original)[50])] = char(0xEF);
        corpus.Damaged(original.Name + QStringLiteral("-flipped"), "a sync bit of frame 50 flipped", bytes, original,
                       1);
    }
}

// Cut short, as interrupted copies leave them, and joined end to end, as
// cat and some recorders leave them.
void AddCutAndJoinedFiles(TCorpusBuilder& corpus)
{
    const QByteArray v4 = corpus.BytesOf("lame-v4");
    const std::vector<std::int64_t> v4Offsets = FrameOffsets(corpus.Find("lame-v4"));
    // left keeps every byte before frame 90's offset.
    corpus.Bytes("lame-v4-cut-90", "lame-v4 cut after its info frame and 90 frames", v4.left(qsizetype(v4Offsets[90])));
    corpus.Bytes("lame-v4-cut-mid-frame", "lame-v4 cut 50 bytes into frame 60", v4.left(qsizetype(v4Offsets[60] + 50)));
    corpus.Bytes("lame-cbr128-cut-mid-frame", "lame-cbr128 cut 150 bytes into frame 100",
                 corpus.BytesOf("lame-cbr128").left(qsizetype(FrameOffsets(corpus.Find("lame-cbr128"))[100] + 150)));
    const QByteArray managed = corpus.BytesOf("oggenc-managed-64");
    // Keeps three fifths of the bytes, rounded down.
    corpus.Bytes("oggenc-managed-64-cut", "oggenc-managed-64 cut at 60 %", managed.left(managed.size() * 3 / 5),
                 TCorpusAudio::OggVorbis);

    const QByteArray frames = corpus.BytesOf("lame-cbr128-noinfo");
    // The same stream twice, so its reference is the whole stream repeated.
    corpus.Bytes("joined-cat", "cat lame-cbr128-noinfo lame-cbr128-noinfo", frames + frames);
    corpus.Bytes("joined-id3v1-between", "lame-cbr128-noinfo, an ID3v1 tag, lame-cbr128-noinfo",
                 frames + Id3v1() + frames);
    const QByteArray tagged = corpus.BytesOf("lame-tagged");
    corpus.Bytes("joined-tagged", "cat lame-tagged lame-tagged lame-cbr128-noinfo", tagged + tagged + frames);
    corpus.Bytes("joined-info-headers", "cat lame-v4 lame-v4", v4 + v4);
    corpus.Bytes("joined-ape-between", "lame-cbr128-noinfo with APE and ID3v1 tags, then lame-cbr128-noinfo",
                 frames + ApeTag() + Id3v1() + frames);
    const QByteArray layer2 = corpus.BytesOf("twolame-l2-192");
    corpus.Bytes("joined-layer2", "cat twolame-l2-192 twolame-l2-192", layer2 + layer2);
    // Bytes of the tag between look like frame headers to FFmpeg's
    // demuxer, which does not step over tags: the reference leaves the
    // tag out.
    const QByteArray picture = corpus.BytesOf("lame-v4-picture");
    // The reference drops only the picture file's leading ID3v2 tag.
    corpus.WithReference("joined-picture-between", "cat lame-cbr128-noinfo lame-v4-picture", frames + picture,
                         frames + WithoutLeadingId3v2(picture));
}

std::vector<TCorpusFile> MakeCorpus(const QString& folder)
{
    TCorpusBuilder corpus(folder);
    // The brace order must follow TTones' fields: Stereo, Longer, Stereo48, Mono32, Mono22,
    // Mono16, Mono8.
    const TTones tones = {corpus.Source("stereo-44k", 44100, 2, "4.5"),
                          corpus.Source("stereo-44k-long", 44100, 2, "12.5"),
                          corpus.Source("stereo-48k", 48000, 2, "3.5"),
                          corpus.Source("mono-32k", 32000, 1, "3.5"),
                          corpus.Source("mono-22k", 22050, 1, "3.5"),
                          corpus.Source("mono-16k", 16000, 1, "3.5"),
                          corpus.Source("mono-8k", 8000, 1, "3.5")};
    const QString cover = folder + QStringLiteral("/cover.jpg");
    // The cover must exist before AddToolFiles passes its path to lame.
    WriteAll(cover, FakeJpeg(CoverSize));
    AddToolFiles(corpus, tones, cover);
    AddBuiltFiles(corpus);
    AddDamagedFiles(corpus);
    AddCutAndJoinedFiles(corpus);
    // The builder is discarded, so its files are moved out.
    return std::move(corpus.Files);
}

} // namespace

const std::vector<TCorpusFile>& ArchiveCorpus()
{
    // Static, so the folder and its files last until the program ends. QTemporaryDir removes them
    // when it is destroyed.
    static QTemporaryDir folder;
    static std::vector<TCorpusFile> files;
    static std::once_flag made;
    // If the lambda throws, call_once does not mark the flag, so the next call tries again.
    std::call_once(made, [] {
        // Throws when no temporary folder could be made.
        if (!folder.isValid()) throw EBrondalo(QStringLiteral("no folder for the corpus"));
        files = MakeCorpus(folder.path());
    });
    return files;
}
