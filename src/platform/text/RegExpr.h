#pragma once

#include <QString>
#include <memory>

// A regular expression over PCRE2 in UTF mode, shaped like the TRegExpr
// class the system's units were written against: set the expression, run
// Exec over an input, read the groups of the last successful match.
//
// A pattern that does not compile raises EBrondalo with PCRE2's message and
// the offset. Invalid UTF-8 in an input never matches.
class TRegExpr {
public:
    TRegExpr();
    explicit TRegExpr(const QString& expression);
    ~TRegExpr();
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    QString Expression() const;
    void SetExpression(const QString& expression);

    // "$" matches only at the very end of the input, never before a final
    // line break. Off by default; applies from the next Exec.
    bool ModifierDollarEndOnly() const;
    void SetModifierDollarEndOnly(bool value);
    // Case-insensitive matching. Off by default; applies from the next Exec.
    bool ModifierI() const;
    void SetModifierI(bool value);

    // Searches the expression in input from its start; input becomes the
    // current input. True on a match.
    bool Exec(const QString& input);
    // The same on raw bytes, which need not be valid UTF-8.
    bool ExecBytes(const QByteArray& input);
    // Searches again after the end of the last match.
    bool ExecNext();

    QString InputString() const;

    // Groups of the last search's match (none after a failed one): 0 is the
    // whole match. An unset or out-of-range group gives an empty text,
    // position -1 and length -1. SubExprMatchCount is the highest group set,
    // -1 after a failed search.
    int SubExprMatchCount() const;
    QString Match(int group) const;
    int MatchPos(int group) const;  // character position in the input
    int MatchLen(int group) const;  // in characters

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
