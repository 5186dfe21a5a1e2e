#pragma once

#include <QByteArray>
#include <QString>

// What a tag write must leave of a file: where it was refused, the file as
// it was; else the bytes from the first audio frame on, as the MPEG reader
// found it before, unchanged at the end of the file, where the reader finds
// the audio again. Returns what went wrong; empty where all holds.
QString TagWriteFault(const QByteArray& before, const QByteArray& after, bool refused);

// One case of the write path, as the fuzzer runs it: input becomes the file
// at path, the item's XML is written into its tag, and what must hold
// holds, the XML read back where the write was not refused. Returns what
// went wrong; empty where all holds.
QString TagWriteCaseFault(const QByteArray& input, const QString& path);
