#pragma once

#include <QString>
#include <QStringList>

// Runs one of the audio tools scripts/setup installs (lame, oggenc, sox) to
// make a file the way stations get theirs; fails the test when the tool is
// missing or fails.
void RunTool(const QString& program, const QStringList& arguments);
