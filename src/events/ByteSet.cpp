/*
 * Converts a byte set to and from its text form. SetText strips the spaces, splits the text at
 * commas and gives each part to a TPartReader. The reader matches the part as a single number or a
 * range and sets bits in a local bitset, which replaces Values only after every part has been
 * read. GetText walks 0 to 255 and folds runs of consecutive members into ranges.
 */
#include "events/ByteSet.h"

#include "platform/core/Errors.h"
#include "platform/text/RegExpr.h"
#include "platform/text/TextUtils.h"

namespace {

[[noreturn]] void RaiseInvalidFormat()
{
    throw EBrondalo(QStringLiteral("Invalid ByteSet Format"));
}

// Reads the parts of one text form, compiling its two patterns once. "$"
// also matches before a final line feed, which then reaches the integer
// conversion and fails there.
class TPartReader {
public:
    void AddPart(const QString& part, TByteSet::TValues& values);

private:
    TRegExpr FSingle{QStringLiteral("^\\d+$")};
    TRegExpr FRange{QStringLiteral("^(\\d+)\\-(\\d+)$")};
};

void TPartReader::AddPart(const QString& part, TByteSet::TValues& values)
{
    if (FSingle.Exec(part)) {
        const int32_t value = StrToInt(part);
        // The pattern admits no sign, so only the upper bound needs checking before the bit is
        // set.
        if (value > 255)
            RaiseInvalidFormat();
        values.set(std::size_t(value));
        return;
    }
    if (!FRange.Exec(part))
        RaiseInvalidFormat();
    const int32_t first = StrToInt(FRange.Match(1));
    const int32_t last = StrToInt(FRange.Match(2));
    // A range must rise: "1-5" sets 1 to 5, while "5-5" and "7-3" are refused.
    if (last <= first || first > 255 || last > 255)
        RaiseInvalidFormat();
    for (int32_t value = first; value <= last; ++value)
        values.set(std::size_t(value));
}

}  // namespace

QString TByteSet::GetText() const
{
    QString text;
    // Starting at -2 keeps 0 from ever counting as the continuation of a run.
    int last = -2;
    bool runOpen = false;
    for (int value = 0; value < 256; ++value) {
        if (Values.test(std::size_t(value))) {
            // Tracing {1,2,3,7}: 1 writes "1", 2 and 3 extend the run, 4 closes it with "-3", and
            // 7 adds ", 7", giving "1-3, 7".
            if (value == last + 1) {
                runOpen = true;
            } else {
                if (!text.isEmpty())
                    text += QStringLiteral(", ");
                text += QString::number(value);
            }
            last = value;
        } else if (runOpen) {
            text += u'-' + QString::number(last);
            runOpen = false;
        }
    }
    // A run that reaches 255 has no non-member after it to close it.
    if (runOpen)
        text += QStringLiteral("-255");
    return text;
}

void TByteSet::SetText(const QString& text)
{
    QString rest = text;
    rest.remove(u' ');
    TValues values;
    TPartReader reader;
    // An empty text gives the empty set, and "1,,2" fails on its empty part.
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0) {
            reader.AddPart(rest, values);
            rest.clear();
        } else {
            reader.AddPart(rest.left(comma), values);
            rest.remove(0, comma + 1);
        }
    }
    Values = values;
}
