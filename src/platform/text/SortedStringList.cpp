/*
 * Keeps the texts in one sorted vector. Add and IndexOf both binary-search it through LowerBound
 * with a case-insensitive comparison, so a text equal but for case is found at the lower bound.
 */
#include "platform/text/SortedStringList.h"

#include "platform/core/Errors.h"

#include <algorithm>

std::vector<QString>::const_iterator TSortedStringList::LowerBound(const QString& text) const
{
    return std::lower_bound(FItems.begin(), FItems.end(), text, [](const QString& entry, const QString& value) {
        return QString::compare(entry, value, Qt::CaseInsensitive) < 0;
    });
}

int TSortedStringList::Add(const QString& text)
{
    const auto place = LowerBound(text);
    const int index = static_cast<int>(place - FItems.begin());
    // A text already present in another case returns the existing index, and the stored spelling
    // stays unchanged.
    if (place != FItems.end() && QString::compare(*place, text, Qt::CaseInsensitive) == 0) return index;
    FItems.insert(place, text);
    return index;
}

int TSortedStringList::IndexOf(const QString& text) const
{
    const auto place = LowerBound(text);
    if (place == FItems.end() || QString::compare(*place, text, Qt::CaseInsensitive) != 0) return -1;
    return static_cast<int>(place - FItems.begin());
}

const QString& TSortedStringList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<size_t>(index)];
}
