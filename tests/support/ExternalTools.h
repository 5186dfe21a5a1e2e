#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs one of the audio tools scripts/setup installs (lame, twolame,
// oggenc, sox, ffmpeg) to make a file the way stations get theirs; fails
// the test when the tool is missing or fails.
void RunTool(const QString& program, const QStringList& arguments);
// The same outside a test's body, returning what the tool wrote to its
// standard output: raises EBrondalo, naming the tool and what went wrong.
// A tool that reports findings by its exit code (ogginfo's warnings) may
// be let off it.
enum class TToolExit { MustSucceed, AnyCode };
QByteArray RunToolOrRaise(const QString& program, const QStringList& arguments,
                          TToolExit exit = TToolExit::MustSucceed);
