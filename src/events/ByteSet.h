#pragma once

#include <QString>

#include <bitset>
#include <cstdint>

// A set of byte values with a one-line text form of single values and
// ranges ("1-5, 7"). The scheduled event keeps one per time field.
class TByteSet {
public:
    using TValues = std::bitset<256>;

    // Min and Max describe the values that make sense for the set; they are
    // kept for the editor, and neither reading nor writing limits the
    // members to them.
    TByteSet(std::uint8_t min, std::uint8_t max) : Min(min), Max(max) {}

    std::uint8_t Min;
    std::uint8_t Max;
    TValues Values;

    // Runs of two or more consecutive members as "first-last", other members
    // alone, ascending and separated by ", "; the empty set is "".
    QString GetText() const;
    // Replaces the members by those the text names. Spaces are ignored;
    // parts are split at ",". A malformed part raises EBrondalo "Invalid
    // ByteSet Format", a number beyond 32 bits the integer conversion's
    // message. On failure the members stay as they were, so a half-read
    // pattern never reaches the schedule.
    void SetText(const QString& text);
};
