/*
 * Holds the cue positions of an item and the list that owns them. Each setter of a position
 * reports to its list through Changed, which keeps Defaults, one pointer per kind, in step.
 * Flagging a member clears the flag on the others of its kind, and where a kind has members but
 * none flagged, its first member is flagged. Every change then goes to OnChange, with a null
 * position for additions and deletions. SaveToXML and LoadFromXML map kinds to element names and
 * skip kindless positions and unknown elements.
 */
#include "model/PlaybackPosition.h"

#include "model/BrondaloTools.h"
#include "platform/core/Errors.h"

#include <algorithm>

namespace {

// Element names by kind; kind ptNone has none.
const char* const ElementNames[PlaybackPositionTypeCount] = {nullptr, "CueIn", "Ramp", "Outro", "FadeOut", "CueOut"};

void CheckKind(TPlaybackPositionType kind)
{
    // Only the upper bound is checked: ptNone passes.
    if (kind >= PlaybackPositionTypeCount)
        throw EBrondalo(QStringLiteral("Invalid cue position kind (%1)").arg(int(kind)));
}

[[noreturn]] void RaiseIndex(int index)
{
    throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The kind an element name stands for, or ptNone for any other name.
TPlaybackPositionType KindOfElement(const QString& name)
{
    // Starts past ptNone, whose name is null, so no element name ever maps to it.
    for (int kind = ptCueIn; kind < PlaybackPositionTypeCount; ++kind)
        if (name == QLatin1String(ElementNames[kind]))
            return TPlaybackPositionType(kind);
    return ptNone;
}

}  // namespace

int TPlaybackPosition::Index() const
{
    // A linear search of the list; -1 where the position is not in it.
    return FList->IndexOf(this);
}

void TPlaybackPosition::SetValue(std::int64_t value)
{
    // Every setter reports, even when the value does not change.
    FValue = value;
    FList->Changed(*this, pcValue);
}

void TPlaybackPosition::SetPositionType(TPlaybackPositionType value)
{
    CheckKind(value);
    FPositionType = value;
    FList->Changed(*this, pcKind);
}

void TPlaybackPosition::SetIsDefault(bool value)
{
    FIsDefault = value;
    FList->Changed(*this, pcDefault);
}

void TPlaybackPosition::Assign(const TPlaybackPosition* source)
{
    if (!source)
        throw EBrondalo(QStringLiteral("TPlaybackPosition.Assign: Invalid Source"));
    // Read first: source may be this very position.
    const TPlaybackPositionType kind = source->FPositionType;
    const std::int64_t value = source->FValue;
    const bool isDefault = source->FIsDefault;
    // Kind first, so KindChanged settles the defaults of the new kind before the copied flag is
    // applied through DefaultChanged.
    SetPositionType(kind);
    SetValue(value);
    SetIsDefault(isDefault);
}

TPlaybackPositionList::TPlaybackPositionList() = default;

TPlaybackPositionList::~TPlaybackPositionList() = default;

TPlaybackPosition& TPlaybackPositionList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        RaiseIndex(index);
    return *FItems[std::size_t(index)];
}

int TPlaybackPositionList::IndexOf(const TPlaybackPosition* position) const
{
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [position](const std::unique_ptr<TPlaybackPosition>& p) { return p.get() == position; });
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

TPlaybackPosition& TPlaybackPositionList::Append()
{
    // Appends without a report or any defaults update; Add and Assign each follow it with their
    // own.
    FItems.push_back(std::unique_ptr<TPlaybackPosition>(new TPlaybackPosition(*this)));
    return *FItems.back();
}

TPlaybackPosition& TPlaybackPositionList::Add()
{
    TPlaybackPosition& position = Append();
    // A null position tells OnChange that membership changed.
    Report(nullptr, pcAddDelete);
    UpdateDefaults();
    return position;
}

void TPlaybackPositionList::Delete(int index)
{
    if (index < 0 || index >= Count())
        RaiseIndex(index);
    TPlaybackPosition* position = FItems[std::size_t(index)].get();
    // The slot is cleared before erasing so that it never points at a freed position. For example,
    // deleting the default CueIn at 0 with another CueIn at 2 lets UpdateDefaults flag the one at
    // 2, if none is flagged.
    if (Defaults[position->FPositionType] == position)
        Defaults[position->FPositionType] = nullptr;
    FItems.erase(FItems.begin() + index);
    Report(nullptr, pcAddDelete);
    UpdateDefaults();
}

void TPlaybackPositionList::Clear()
{
    // Neither reports nor updates defaults.
    std::fill(std::begin(Defaults), std::end(Defaults), nullptr);
    FItems.clear();
}

void TPlaybackPositionList::Assign(const TPlaybackPositionList& source)
{
    // Without this, Clear would destroy the source's own positions before they are copied.
    if (&source == this)
        return;
    Clear();
    for (const std::unique_ptr<TPlaybackPosition>& position : source.FItems)
        Append().Assign(position.get());
}

TPlaybackPosition* TPlaybackPositionList::GetDefault(TPlaybackPositionType kind) const
{
    CheckKind(kind);
    return Defaults[kind];
}

bool TPlaybackPositionList::HasPosition(TPlaybackPositionType kind) const
{
    return GetDefault(kind) != nullptr;
}

std::int64_t TPlaybackPositionList::GetPositionValue(TPlaybackPositionType kind) const
{
    const TPlaybackPosition* position = GetDefault(kind);
    // 0 where the kind has no default.
    return position ? position->FValue : 0;
}

QDomElement TPlaybackPositionList::SaveToXML(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("Positions"));
    for (const std::unique_ptr<TPlaybackPosition>& position : FItems) {
        // A position without a kind has no element of its own; every adder
        // gives it a kind at once.
        if (position->FPositionType == ptNone)
            continue;
        QDomElement child = AddTextNode(element, QLatin1String(ElementNames[position->FPositionType]),
                                        QString::number(position->FValue));
        if (position->FIsDefault)
            child.setAttribute(QStringLiteral("Default"), QStringLiteral("1"));
    }
    return element;
}

void TPlaybackPositionList::LoadFromXML(const QDomElement& node)
{
    Clear();
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const TPlaybackPositionType kind = KindOfElement(child.tagName());
        if (kind == ptNone)
            continue;
        TPlaybackPosition& position = Add();
        position.SetPositionType(kind);
        position.SetValue(ParseInt64(child.text()));
        // The flag comes last so that a "1" clears any earlier flagged member of the kind: with
        // two flagged CueIn elements, the later one stays the default.
        position.SetIsDefault(child.attribute(QStringLiteral("Default")) == QLatin1String("1"));
    }
}

void TPlaybackPositionList::Changed(TPlaybackPosition& position, std::uint8_t flags)
{
    // Compared with ==, so only a single-flag report triggers bookkeeping; pcValue is only
    // reported.
    if (flags == pcKind)
        KindChanged(position);
    else if (flags == pcDefault)
        DefaultChanged(position);
    Report(&position, flags);
}

void TPlaybackPositionList::KindChanged(TPlaybackPosition& position)
{
    // Set where the position was the default of a kind it has left.
    bool released = false;
    for (int kind = 0; kind < PlaybackPositionTypeCount; ++kind) {
        if (kind != position.FPositionType && Defaults[kind] == &position) {
            Defaults[kind] = nullptr;
            released = true;
        }
    }
    TPlaybackPosition* entry = Defaults[position.FPositionType];
    if (!entry) {
        Defaults[position.FPositionType] = &position;
        // This recurses through Changed into DefaultChanged, which records the slot again and
        // clears other flagged members of the kind.
        position.SetIsDefault(true);
    } else if (entry != &position && position.FIsDefault) {
        // The kind keeps the default it has: two flagged positions of one
        // kind would both be saved as the default.
        position.SetIsDefault(false);
    }
    // The kind it left may have other members, one of which takes over, as
    // after a deletion.
    if (released)
        UpdateDefaults();
}

void TPlaybackPositionList::DefaultChanged(TPlaybackPosition& position)
{
    if (!position.FIsDefault) {
        // UpdateDefaults reflags the kind's first member where none stays flagged. Unflagging the
        // sole CueIn therefore flags it again.
        UpdateDefaults();
        return;
    }
    Defaults[position.FPositionType] = &position;
    // By index with the bound read at every step: an observer may change
    // the list while it hears of the cleared flags.
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        TPlaybackPosition* other = FItems[i].get();
        if (other != &position && other->FPositionType == position.FPositionType && other->FIsDefault)
            other->SetIsDefault(false);
    }
}

void TPlaybackPositionList::UpdateDefaults()
{
    // Only kinds with members but no flagged member are filled, ptNone included; no slot is ever
    // cleared here.
    for (int kind = 0; kind < PlaybackPositionTypeCount; ++kind) {
        TPlaybackPosition* first = nullptr;
        bool flagged = false;
        for (const std::unique_ptr<TPlaybackPosition>& position : FItems) {
            if (position->FPositionType != kind)
                continue;
            if (!first)
                first = position.get();
            flagged = flagged || position->FIsDefault;
        }
        if (first && !flagged) {
            Defaults[kind] = first;
            first->SetIsDefault(true);
        }
    }
}

void TPlaybackPositionList::Report(TPlaybackPosition* position, std::uint8_t flags)
{
    // Without a handler, changes go unreported.
    if (OnChange)
        OnChange(*this, position, flags);
}
