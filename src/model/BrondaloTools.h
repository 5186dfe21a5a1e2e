#pragma once

#include <QDomElement>
#include <QString>

// Appends <name>text</name> to parent, the element made in parent's own
// document (a DOM node belongs to one document). Returns the new element.
QDomElement AddTextNode(QDomElement& parent, const QString& name, const QString& text);
