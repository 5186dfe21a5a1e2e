#pragma once

#include <QString>

#include <vector>

// A station's archive as other programs left it: files made by the tools
// stations get theirs from (sox, lame, twolame, ffmpeg, oggenc, id3v2,
// eyeD3), byte-built ones for layouts no tool here writes (VBRI, Layer I,
// ID3v2.2, extended headers, footers, unsynchronisation, APE, Lyrics3), and
// damaged, cut and joined copies. Short files, made once per test process
// into a folder that lasts as long as the process.

enum class TCorpusAudio { Mpeg, OggVorbis, Wav };

struct TCorpusFile {
    QString Name;
    QString Path;
    // How the file was made, for a failing check to name it.
    QString HowMade;
    TCorpusAudio Audio = TCorpusAudio::Mpeg;
    // A stream no decoder here can measure, by design: a first frame
    // beyond the bounded search, or free format. Its tags still read.
    bool StreamRefused = false;
    // Whose decode tells how many frames a decoder plays: this file, or,
    // where bytes were damaged, the undamaged file, whose FramesDestroyed
    // frames the damage cost; where tags between or after the audio hold
    // bytes that FFmpeg's demuxer takes for frames, a copy without them.
    QString ReferencePath;
    int FramesDestroyed = 0;
};

// The corpus, made at the first call; raises EBrondalo when a tool is
// missing or fails.
const std::vector<TCorpusFile>& ArchiveCorpus();
