#pragma once

#include <QDomDocument>
#include <QString>

// levels elements "<Deep>" each in the one before, around inner: the XML a
// document from outside nests at one of its places.
QString NestedXml(int levels, const QString& inner = QString());

// The tree of text, built without the bounds that ParseXml puts on it, for
// the readers that take a tree built elsewhere; fails the test when text is
// not well-formed.
QDomDocument UncheckedDocument(const QString& text);
