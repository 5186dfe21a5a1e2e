#pragma once

#include <QString>
#include <vector>

// A list of texts kept in case-insensitive order, in which a text already
// present in any letter case is not added again: the first spelling stays.
class TSortedStringList {
public:
    // Puts text in its sorted place; returns its index, or the index of the
    // entry that already holds it.
    int Add(const QString& text);
    // The index of the entry equal to text in any letter case, or -1.
    int IndexOf(const QString& text) const;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EBrondalo on a bad index.
    const QString& Get(int index) const;

private:
    // The first index whose entry does not sort before text.
    std::vector<QString>::const_iterator LowerBound(const QString& text) const;

    std::vector<QString> FItems;
};
