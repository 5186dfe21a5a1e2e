/*
 * Turns the lines of a script into tokens in one pass. The lines are joined with newlines into one
 * UTF-32 text, so each code point takes one place and columns count code points. Run then loops:
 * it skips blanks and comments, stamps each token with the line and column where it starts, and
 * dispatches on the first character to read a word, number, string or symbol. Keyword and symbol
 * tokens share their texts with static tables. When a budget is given, each token is charged for
 * every character consumed since the previous one, blanks and comments included. A returned list
 * ends with a token left at its default kind at the end of the text, and errors throw TScriptError
 * at the construct's place.
 */
#include "platform/pascalscript/PascalLexer.h"

#include "platform/text/TextUtils.h"

#include <QByteArray>
#include <QHash>

#include <string_view>

namespace {

// The magnitude of the lowest 32-bit Integer, one more than the highest; ReadDigits accepts
// literals up to it and marks larger ones.
constexpr int64_t LowestIntegerMagnitude = 2147483648LL;
// The highest Unicode code point, the upper limit for a '#' character code.
constexpr char32_t HighestCharacterCode = 0x10FFFF;
constexpr char32_t ByteOrderMark = 0xFEFF;

// Only ASCII letters and the underscore start or continue a word; any other letter reaches
// ReadSymbol and is refused as an illegal character.
bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit in either case, or -1 for any other character.
int HexValue(char32_t c)
{
    if (IsDigit(c))
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// The reserved words of the language, those that scripts may not use
// included, in lower case, each with its text for the tokens.
const QHash<QByteArray, QString>& Keywords()
{
    static const QStringList words = {
        QStringLiteral("and"),       QStringLiteral("array"),    QStringLiteral("as"),
        QStringLiteral("asm"),       QStringLiteral("begin"),    QStringLiteral("case"),
        QStringLiteral("class"),     QStringLiteral("const"),    QStringLiteral("constructor"),
        QStringLiteral("destructor"), QStringLiteral("div"),     QStringLiteral("do"),
        QStringLiteral("downto"),    QStringLiteral("else"),     QStringLiteral("end"),
        QStringLiteral("except"),    QStringLiteral("exports"),  QStringLiteral("file"),
        QStringLiteral("finally"),   QStringLiteral("for"),      QStringLiteral("function"),
        QStringLiteral("goto"),      QStringLiteral("if"),       QStringLiteral("implementation"),
        QStringLiteral("in"),        QStringLiteral("inherited"), QStringLiteral("interface"),
        QStringLiteral("is"),        QStringLiteral("label"),    QStringLiteral("library"),
        QStringLiteral("mod"),       QStringLiteral("nil"),      QStringLiteral("not"),
        QStringLiteral("object"),    QStringLiteral("of"),       QStringLiteral("or"),
        QStringLiteral("packed"),    QStringLiteral("procedure"), QStringLiteral("program"),
        QStringLiteral("property"),  QStringLiteral("raise"),    QStringLiteral("record"),
        QStringLiteral("repeat"),    QStringLiteral("set"),      QStringLiteral("shl"),
        QStringLiteral("shr"),       QStringLiteral("string"),   QStringLiteral("then"),
        QStringLiteral("to"),        QStringLiteral("try"),      QStringLiteral("type"),
        QStringLiteral("unit"),      QStringLiteral("until"),    QStringLiteral("uses"),
        QStringLiteral("var"),       QStringLiteral("while"),    QStringLiteral("with"),
        QStringLiteral("xor"),
    };
    // Keyed by the Latin-1 bytes of each word, so FindKeyword can look up a stack buffer without
    // building a QString; the table is built once, on first use.
    static const QHash<QByteArray, QString> keywords = [] {
        QHash<QByteArray, QString> table;
        for (const QString& word : words)
            table.insert(word.toLatin1(), word);
        return table;
    }();
    return keywords;
}

// The keyword a word of letters and digits is, in any case; null for none.
const QString* FindKeyword(std::u32string_view word)
{
    constexpr std::size_t Longest = 14;  // "implementation"
    // No keyword is longer than Longest, so a longer word is an identifier, and the copy below
    // stays within the buffer.
    if (word.size() > Longest)
        return nullptr;
    char lower[Longest];
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char32_t c = word[i];
        // Only ASCII capitals are lowered; ReadWord passes words made of ASCII letters, digits and
        // underscores, so each character fits in a char.
        lower[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // fromRawData wraps the buffer without copying it, and the wrapper is used only for this
    // lookup.
    const auto found = Keywords().constFind(QByteArray::fromRawData(lower, qsizetype(word.size())));
    return found == Keywords().constEnd() ? nullptr : &*found;
}

class TLexer {
public:
    TLexer(const QStringList& lines, TScriptBudget* budget) : FBudget(budget)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                FText.push_back(U'\n');
            // toUcs4 gives one element per code point, so a surrogate pair in the line becomes one
            // character of the text.
            const QList<uint> line = lines[i].toUcs4();
            FText.insert(FText.end(), line.begin(), line.end());
        }
        // A byte-order mark that an editor put in front is no character of
        // the script.
        if (!FText.empty() && FText.front() == ByteOrderMark)
            FPos = 1;
    }

    std::vector<TPascalToken> Run()
    {
        std::vector<TPascalToken> tokens;
        for (;;) {
            // Taken before the blanks are skipped, so the charge below covers them as well as the
            // token.
            const std::size_t start = FPos;
            SkipBlanks();
            TPascalToken token;
            token.Position = {FLine, FColumn};
            // The final token keeps its default kind and marks the end of the input.
            if (AtEnd()) {
                tokens.push_back(std::move(token));
                return tokens;
            }
            const char32_t c = Peek();
            if (IsLetter(c))
                ReadWord(token);
            else if (IsDigit(c) || c == '$')
                ReadNumber(token);
            else if (c == '\'' || c == '#')
                ReadString(token);
            else
                ReadSymbol(token);
            if (FBudget)
                FBudget->Worked(std::int64_t(FPos - start), token.Position);
            tokens.push_back(std::move(token));
        }
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    char32_t Peek(std::size_t ahead = 0) const
    {
        // Gives 0 past the end, which no token test accepts, so lookahead needs no bounds check of
        // its own.
        return FPos + ahead < FText.size() ? FText[FPos + ahead] : char32_t(0);
    }
    // Must not be called at the end. A newline moves to column 1 of the next line; every other
    // character, tab included, takes one column.
    void Advance()
    {
        if (FText[FPos] == U'\n') {
            ++FLine;
            FColumn = 1;
        } else {
            ++FColumn;
        }
        ++FPos;
    }

    [[noreturn]] void Fail(TSourcePosition at, const QString& message) const
    {
        throw TScriptError{at.Line, at.Column, message};
    }

    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char32_t c = Peek();
            // Every control character counts as a blank, as the space does.
            if (c <= ' ') {
                Advance();
            } else if (c == '{') {
                SkipComment(U"}");
            } else if (c == '(' && Peek(1) == '*') {
                SkipComment(U"*)");
            } else if (c == '/' && Peek(1) == '/') {
                // A line comment stops before the newline, which the next pass skips as a blank.
                while (!AtEnd() && Peek() != U'\n')
                    Advance();
            } else {
                return;
            }
        }
    }

    // Skips the opener by the closer's length, which equals the opener's length for both pairs,
    // then searches for the closer. An unclosed comment fails at the place where it opened.
    void SkipComment(std::u32string_view close)
    {
        const TSourcePosition start{FLine, FColumn};
        // The opening "(*" must not close itself as "*)".
        for (std::size_t i = 0; i < close.size() && !AtEnd(); ++i)
            Advance();
        while (!AtEnd()) {
            if (std::u32string_view(FText).substr(FPos, close.size()) == close) {
                for (std::size_t i = 0; i < close.size(); ++i)
                    Advance();
                return;
            }
            Advance();
        }
        Fail(start, QStringLiteral("Unterminated comment"));
    }

    // A keyword shares the text of its entry in the table, so that only
    // identifiers cost an allocation.
    void ReadWord(TPascalToken& token)
    {
        const std::size_t start = FPos;
        while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek())))
            Advance();
        const std::u32string_view word = std::u32string_view(FText).substr(start, FPos - start);
        if (const QString* keyword = FindKeyword(word)) {
            token.Kind = TTokenKind::Keyword;
            token.Text = *keyword;
        } else {
            token.Kind = TTokenKind::Identifier;
            token.Text = QString::fromUcs4(word.data(), qsizetype(word.size()));
        }
    }

    // Reads decimal digits, or hexadecimal ones after "$"; gives the value,
    // or -1 when it exceeds what any Integer constant can be.
    int64_t ReadDigits(TSourcePosition start)
    {
        // A leading '$' switches the reading to base 16.
        const bool hex = Peek() == '$';
        if (hex)
            Advance();
        const int base = hex ? 16 : 10;
        int64_t value = 0;
        bool any = false;
        while (!AtEnd()) {
            const int digit = hex ? HexValue(Peek()) : (IsDigit(Peek()) ? int(Peek() - '0') : -1);
            if (digit < 0)
                break;
            any = true;
            // Once past the limit, the value stays -1 while the remaining digits are still
            // consumed, so an oversized literal reads as one token and fails once. Testing before
            // multiplying keeps the product within int64: at most 2147483648 times 16 plus 15.
            if (value >= 0)
                value = value * base + digit;
            if (value > LowestIntegerMagnitude)
                value = -1;
            Advance();
        }
        // Decimal callers start on a digit, so only a '$' with no hex digit after it reaches this
        // point; a lone '$' and '#$' both fail here.
        if (!any)
            Fail(start, QStringLiteral("Hexadecimal digits expected"));
        return value;
    }

    void ReadNumber(TPascalToken& token)
    {
        const bool hex = Peek() == '$';
        const int64_t value = ReadDigits(token.Position);
        // Real literals are refused by looking ahead, and only for decimal numbers; in hex the
        // letter E is a digit, so '$1E' reads as 30.
        if (!hex && StartsFraction())
            Fail(token.Position, QStringLiteral("Real numbers are not supported"));
        // 2147483648 passes, and any larger literal fails here.
        if (value < 0)
            Fail(token.Position, QStringLiteral("Integer constant too large"));
        token.Kind = TTokenKind::Integer;
        token.Number = value;
    }

    // After decimal digits: ".5" or "e5", "E-5", but not the ".." of a range.
    bool StartsFraction() const
    {
        // '1..5' reads as the number 1 followed by '..'; '1.x' and '1e' also read as a number
        // followed by other tokens.
        if (Peek() == '.')
            return IsDigit(Peek(1));
        if (Peek() != 'e' && Peek() != 'E')
            return false;
        return IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2)));
    }

    void ReadString(TPascalToken& token)
    {
        // A string token is a run of quoted pieces and '#' codes with nothing between them, joined
        // together: 'a'#13#10'b' is four characters.
        std::u32string text;
        for (;;) {
            const TSourcePosition piece{FLine, FColumn};
            if (Peek() == '\'') {
                Advance();
                for (;;) {
                    // A quoted piece may not cross a line end; the failure points at the piece's
                    // opening quote.
                    if (AtEnd() || Peek() == U'\n')
                        Fail(piece, QStringLiteral("Unterminated string"));
                    // A doubled quote inside quotes stands for one quote, which the push below
                    // adds, while a single quote ends the piece, so 'it''s' gives it's.
                    if (Peek() == '\'') {
                        Advance();
                        if (Peek() != '\'')
                            break;
                    }
                    text.push_back(Peek());
                    Advance();
                    CheckLength(text, piece);
                }
            } else if (Peek() == '#') {
                Advance();
                if (!IsDigit(Peek()) && Peek() != '$')
                    Fail(piece, QStringLiteral("Character code expected after '#'"));
                const int64_t code = ReadDigits(piece);
                // A code too large for ReadDigits comes back as -1 and fails here along with codes
                // above the highest code point.
                if (code < 0 || code > HighestCharacterCode)
                    Fail(piece, QStringLiteral("Character code out of range"));
                text.push_back(char32_t(code));
                CheckLength(text, piece);
            } else {
                break;
            }
        }
        token.Kind = TTokenKind::String;
        token.String = QString::fromUcs4(text.data(), qsizetype(text.size()));
        // Characters beyond the first plane take two places in the text.
        if (token.String.size() > MaxScriptStringLength)
            Fail(token.Position, StringTooLongMessage());
    }

    // Counting code points as the text grows stops an oversized literal before all of it is
    // gathered.
    void CheckLength(const std::u32string& text, TSourcePosition at) const
    {
        if (text.size() > std::size_t(MaxScriptStringLength))
            Fail(at, StringTooLongMessage());
    }

    // Symbols share the texts of this table.
    void ReadSymbol(TPascalToken& token)
    {
        // Two-character symbols come first, so ':=' wins over ':' and '..' wins over '.'.
        static const QString symbols[] = {
            QStringLiteral(":="), QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral(".."),
            QStringLiteral(";"),  QStringLiteral(":"),  QStringLiteral(","),  QStringLiteral("."),  QStringLiteral("("),
            QStringLiteral(")"),  QStringLiteral("+"),  QStringLiteral("-"),  QStringLiteral("*"),  QStringLiteral("/"),
            QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("["),  QStringLiteral("]"),
            QStringLiteral("^"),  QStringLiteral("@"),
        };
        token.Kind = TTokenKind::Symbol;
        const char32_t c = Peek();
        for (const QString& symbol : symbols) {
            if (c != symbol[0].unicode() || (symbol.size() == 2 && Peek(1) != symbol[1].unicode()))
                continue;
            token.Text = symbol;
            for (qsizetype i = 0; i < symbol.size(); ++i)
                Advance();
            return;
        }
        // With its code, since it may not show: a mark or a space of another
        // kind.
        const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        // The code is written in upper-case hexadecimal with at least four digits, as U+00E9 for
        // é.
        Fail(token.Position, Format(QStringLiteral("Illegal character '%s' (%s)"),
                                    {QStringView(QChar::fromUcs4(c)).toString(), code}));
    }

    // Null when no charging is wanted.
    TScriptBudget* FBudget;
    // The whole script, one element per code point; FPos indexes it, and FLine and FColumn track
    // the 1-based place of FPos.
    std::u32string FText;
    std::size_t FPos = 0;
    int FLine = 1;
    int FColumn = 1;
};

} // namespace

// Each call lexes with a fresh lexer, and the budget may be null.
std::vector<TPascalToken> TokenizePascal(const QStringList& lines, TScriptBudget* budget)
{
    return TLexer(lines, budget).Run();
}
