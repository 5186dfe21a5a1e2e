#pragma once

#include <QByteArray>
#include <QString>

// The encodings a configuration file comes in: the Windows program writes
// the ANSI code page, Notepad's "Unicode" is UTF-16LE with its mark, and
// this program writes UTF-8 into new files. Each one decodes and encodes
// back to the same bytes, so a file keeps every byte nobody changed.
enum class TTextEncoding { Utf8, Utf8WithMark, Utf16LE, Windows1252 };

struct TDecodedText {
    TTextEncoding Encoding = TTextEncoding::Utf8;
    QString Text;
};

// UTF-16LE after its mark (with an even length), UTF-8 where the bytes are
// valid UTF-8, with or without its mark, and Windows-1252 for anything
// else. Every byte sequence decodes: the five bytes Windows-1252 leaves
// undefined stand for the control characters of the same number.
TDecodedText DecodeText(const QByteArray& bytes);

// The text in the encoding, the mark included where the encoding has one.
QByteArray EncodeText(const QString& text, TTextEncoding encoding);

// Whether EncodeText can hold every character of the text.
bool CanEncode(const QString& text, TTextEncoding encoding);

// The encoding's name as messages show it.
QString EncodingName(TTextEncoding encoding);
