/*
 * Builds nested test XML, so NestedXml(2, "x") gives "<Deep><Deep>x</Deep></Deep>", and parses
 * text into a DOM tree.
 */
#include "support/NestedXml.h"

#include <gtest/gtest.h>

QString NestedXml(int levels, const QString& inner)
{
    return QStringLiteral("<Deep>").repeated(levels) + inner + QStringLiteral("</Deep>").repeated(levels);
}

QDomDocument UncheckedDocument(const QString& text)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(text));
    return document;
}
