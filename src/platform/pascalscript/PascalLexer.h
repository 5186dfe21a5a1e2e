#pragma once

#include "platform/pascalscript/PascalAst.h"
#include "platform/pascalscript/PascalBudget.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Splits script text into tokens. Names and keywords match in any case;
// comments are { }, (* *) and // to the end of the line; a string constant
// is a run of quoted pieces ('' for a quote, no escapes inside) and character
// codes (#13, #$0D) written side by side.

enum class TTokenKind { Identifier, Keyword, Integer, String, Symbol, EndOfText };

struct TPascalToken {
    TTokenKind Kind = TTokenKind::EndOfText;
    // Identifier: as written; Keyword: in lower case; Symbol: its characters.
    QString Text;
    // Integer: the value, at most 2147483648 (the magnitude of the lowest
    // Integer, which only a minus sign in front makes valid).
    int64_t Number = 0;
    QString String;
    TSourcePosition Position;
};

// The tokens of the lines, ending with one EndOfText token; raises
// TScriptError at the first malformed token. A budget, where given, counts
// the reading against its time, a character as a unit of work.
std::vector<TPascalToken> TokenizePascal(const QStringList& lines, TScriptBudget* budget = nullptr);
