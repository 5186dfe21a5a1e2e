#include "platform/text/RegExpr.h"

#include "platform/core/Errors.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>
#include <vector>

namespace {

struct TCodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

bool IsContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// UTF-16 code units that the UTF-8 sequence starting with this byte takes.
int Utf16Units(char lead)
{
    return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

// The character position of a byte offset into valid UTF-8.
int CharacterOffset(const QByteArray& utf8, qsizetype byteOffset)
{
    int units = 0;
    for (qsizetype i = 0; i < byteOffset && i < utf8.size(); ++i)
        if (!IsContinuationByte(utf8[i]))
            units += Utf16Units(utf8[i]);
    return units;
}

}  // namespace

struct TRegExpr::Impl {
    QString expression;
    bool dollarEndOnly = false;
    bool caseless = false;

    std::unique_ptr<pcre2_code, TCodeDeleter> code;  // null until compiled for the current settings
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> matchData;

    QString input;
    QByteArray subject;  // the input in UTF-8
    bool matched = false;
    int groupCount = -1;  // highest group set in the last match
    // Character position of every byte offset of the subject, filled on the
    // first match of an input so that repeated searches stay linear.
    std::vector<int> characterAt;

    // The match data stays: it holds the last match until the next search.
    void Invalidate() { code.reset(); }

    void Compile()
    {
        if (code)
            return;
        const QByteArray pattern = expression.toUtf8();
        uint32_t options = PCRE2_UTF;
        if (dollarEndOnly)
            options |= PCRE2_DOLLAR_ENDONLY;
        if (caseless)
            options |= PCRE2_CASELESS;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()), options,
                                 &errorCode, &errorOffset, nullptr));
        if (!code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(errorCode, message, sizeof message);
            throw EBrondalo(QStringLiteral("Regular expression error: %1 at offset %2")
                                .arg(QString::fromUtf8(reinterpret_cast<const char*>(message)))
                                .arg(CharacterOffset(pattern, qsizetype(errorOffset))));
        }
        matchData.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (!matchData)
            throw std::bad_alloc();
    }

    void SetInput(const QString& text, const QByteArray& utf8)
    {
        input = text;
        subject = utf8;
        characterAt.clear();
        matched = false;
        groupCount = -1;
    }

    // Searches from a byte offset; the subject's encoding is checked only on
    // the first search of an input.
    bool Search(PCRE2_SIZE start, bool checked)
    {
        matched = false;
        groupCount = -1;
        Compile();
        const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                   PCRE2_SIZE(subject.size()), start, checked ? PCRE2_NO_UTF_CHECK : 0,
                                   matchData.get(), nullptr);
        // Invalid UTF-8 and running out of resources are no match, like a
        // plain miss: the caller only asks whether the input has the form.
        if (rc <= 0)
            return false;
        matched = true;
        groupCount = rc - 1;
        if (characterAt.empty())
            FillCharacterPositions();
        return true;
    }

    void FillCharacterPositions()
    {
        characterAt.resize(size_t(subject.size()) + 1);
        int units = 0;
        for (qsizetype i = 0; i < subject.size(); ++i) {
            characterAt[size_t(i)] = units;
            if (!IsContinuationByte(subject[i]))
                units += Utf16Units(subject[i]);
        }
        characterAt[size_t(subject.size())] = units;
    }

    bool GroupSet(int group, PCRE2_SIZE& start, PCRE2_SIZE& end) const
    {
        if (!matched || group < 0 || group > groupCount)
            return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
        start = ovector[2 * group];
        end = ovector[2 * group + 1];
        return start != PCRE2_UNSET && end >= start;
    }
};

TRegExpr::TRegExpr() : d(std::make_unique<Impl>()) {}

TRegExpr::TRegExpr(const QString& expression) : TRegExpr()
{
    d->expression = expression;
}

TRegExpr::~TRegExpr() = default;

QString TRegExpr::Expression() const
{
    return d->expression;
}

void TRegExpr::SetExpression(const QString& expression)
{
    if (expression == d->expression)
        return;
    d->expression = expression;
    d->Invalidate();
}

bool TRegExpr::ModifierDollarEndOnly() const
{
    return d->dollarEndOnly;
}

void TRegExpr::SetModifierDollarEndOnly(bool value)
{
    if (value == d->dollarEndOnly)
        return;
    d->dollarEndOnly = value;
    d->Invalidate();
}

bool TRegExpr::ModifierI() const
{
    return d->caseless;
}

void TRegExpr::SetModifierI(bool value)
{
    if (value == d->caseless)
        return;
    d->caseless = value;
    d->Invalidate();
}

bool TRegExpr::Exec(const QString& input)
{
    d->SetInput(input, input.toUtf8());
    return d->Search(0, false);
}

bool TRegExpr::ExecBytes(const QByteArray& input)
{
    d->SetInput(QString::fromUtf8(input), input);
    return d->Search(0, false);
}

bool TRegExpr::ExecNext()
{
    if (!d->matched)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(d->matchData.get());
    PCRE2_SIZE start = ovector[1];
    // An empty match would be found again at the same place: step over one
    // character.
    if (ovector[0] == ovector[1]) {
        if (start >= PCRE2_SIZE(d->subject.size())) {
            d->matched = false;
            d->groupCount = -1;
            return false;
        }
        ++start;
        while (start < PCRE2_SIZE(d->subject.size()) && IsContinuationByte(d->subject[qsizetype(start)]))
            ++start;
    }
    return d->Search(start, true);
}

QString TRegExpr::InputString() const
{
    return d->input;
}

int TRegExpr::SubExprMatchCount() const
{
    return d->groupCount;
}

QString TRegExpr::Match(int group) const
{
    PCRE2_SIZE start = 0;
    PCRE2_SIZE end = 0;
    if (!d->GroupSet(group, start, end))
        return QString();
    return d->input.mid(d->characterAt[start], d->characterAt[end] - d->characterAt[start]);
}

int TRegExpr::MatchPos(int group) const
{
    PCRE2_SIZE start = 0;
    PCRE2_SIZE end = 0;
    if (!d->GroupSet(group, start, end))
        return -1;
    return d->characterAt[start];
}

int TRegExpr::MatchLen(int group) const
{
    PCRE2_SIZE start = 0;
    PCRE2_SIZE end = 0;
    if (!d->GroupSet(group, start, end))
        return -1;
    return d->characterAt[end] - d->characterAt[start];
}
