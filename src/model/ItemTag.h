#pragma once

#include <QString>

#include <optional>
#include <vector>

class TFileBytes;

// What an MP3 item keeps in the ID3v2 tag at its file's start: its XML in
// the user text frames described "Brondalo", and the title, artist and
// comment it reads where there is none.
struct TItemTag {
    // The XML frames' values, in tag order.
    std::vector<QString> Xml;
    // The first string of the first artist frame.
    std::optional<QString> Artist;
    std::optional<QString> Title;
    // The text of the first comment frame.
    std::optional<QString> Comment;
};

// Reads the tag at the start of bytes; nothing where there is none. An XML
// value beyond the XML bounds raises their error.
TItemTag ReadItemTag(TFileBytes& bytes);

// Puts xml into the tag of fileName as its one XML frame, every other frame
// kept as it was stored and the tag's version with it; a file without a tag
// gets one of version 2.4. Only the tag at the start changes, and only where
// it is the tag ReadItemTag reads and ends before the audio that the MPEG
// reader finds: the audio and everything after it stay byte for byte. The
// change is committed by SpliceFile, from the same open of the file: in
// place where the tag fits its old room, else through a new file that
// replaces the old one, and refused where that cannot be. Every refusal is
// "Unable to write to %s: <reason>", the file untouched.
void WriteItemTag(const QString& fileName, const QString& xml);
