#pragma once

#include <QDomNode>
#include <QString>

#include <functional>

// XML from outside (an MP3 tag's item frame, a playlist document, an event
// list) is bounded before it is read: the system's own documents nest a
// handful of levels and hold some megabytes at most, while a hostile one
// nested thousands deep would hold the main thread for seconds in the
// parser and recursing readers, or exhaust the stack.
constexpr int MaxXmlDepth = 64;
constexpr qsizetype MaxXmlSize = 16 * 1024 * 1024;

// Raises EBrondalo when the text is longer than MaxXmlSize characters or
// nests elements deeper than MaxXmlDepth. One linear pass that stops at the
// first excess, run before any tree is built; a text that is not
// well-formed passes, for the parser to report with its place.
void CheckXmlBounds(const QString& text);

// The same for a text of size characters handed out in pieces: piece(offset,
// length) gives the characters there. A text refused at its start is never
// converted whole.
void CheckXmlBounds(qsizetype size, const std::function<QString(qsizetype offset, qsizetype length)>& piece);

// The same for a tree built elsewhere, from node down (node is level 1):
// its size is that of its names, attributes and texts.
void CheckXmlBounds(const QDomNode& node);
