#pragma once

#include "platform/pascalscript/PascalAst.h"
#include "platform/pascalscript/PascalBudget.h"

#include <QString>
#include <QStringList>

#include <vector>

// Compiles script text to its tree. Every name, argument count and type is
// checked here; the first fault raises TScriptError with its place, and so
// does the budget's time passed while the text is read.
//
// A script is an optional "program Name;", any number of "var" sections of
// Integer, string and Boolean variables and "const" sections (typed or not,
// read-only, their values evaluated here within the budget), and a main
// block "begin ... end.". Statements: assignment, calls of the given
// procedures (with or without "()"), if, case, while, repeat, for
// to/downto, Break, Continue, Exit, Inc, Dec and nested begin ... end.
// Expressions may read one character of a text, s[i].
TPascalProgram ParsePascalProgram(const QStringList& lines, const std::vector<TScriptProcedure>& procedures,
                                  TScriptBudget& budget);

// Reads a declaration such as "procedure Name;" or
// "procedure Name(iFilename: string);" (value parameters of type string,
// Integer or Boolean) into a procedure without a callback; raises
// TScriptError with the place inside the declaration.
TScriptProcedure ParseProcedureDeclaration(const QString& declaration);
