#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The kind of a cue position. A position has kind ptNone only between its
// Add and the caller setting its kind.
enum TPlaybackPositionType : std::uint8_t {
    ptNone = 0,
    ptCueIn = 1,
    ptRamp = 2,
    ptOutro = 3,
    ptFadeOut = 4,
    ptCueOut = 5,
};
constexpr int PlaybackPositionTypeCount = 6;

// Report flags of the list's OnChange, one per report.
enum : std::uint8_t {
    pcValue = 1,      // a position's value changed
    pcKind = 2,       // a position's kind changed
    pcDefault = 4,    // a position's default flag changed
    pcAddDelete = 8,  // a position was added or deleted (no position)
};

class TPlaybackPositionList;

// One cue position; it belongs to exactly one list for its whole life.
// Every setter stores and reports, even when the value is the same.
class TPlaybackPosition {
public:
    TPlaybackPosition(const TPlaybackPosition&) = delete;
    TPlaybackPosition& operator=(const TPlaybackPosition&) = delete;

    TPlaybackPositionList& GetList() const { return *FList; }
    // Its place in its list.
    int Index() const;

    std::int64_t GetValue() const { return FValue; }
    void SetValue(std::int64_t value);
    TPlaybackPositionType GetPositionType() const { return FPositionType; }
    // Raises "Invalid cue position kind (%d)" for a kind outside 0-5 and
    // changes nothing then.
    void SetPositionType(TPlaybackPositionType value);
    bool GetIsDefault() const { return FIsDefault; }
    void SetIsDefault(bool value);

    // Kind, value and default flag of source, through the setters in that
    // order. Raises "TPlaybackPosition.Assign: Invalid Source" for none.
    void Assign(const TPlaybackPosition* source);

private:
    friend class TPlaybackPositionList;
    explicit TPlaybackPosition(TPlaybackPositionList& list) : FList(&list) {}

    TPlaybackPositionList* FList;
    std::int64_t FValue = 0;
    TPlaybackPositionType FPositionType = ptNone;
    bool FIsDefault = false;
};

// The cue positions of one item, each kind with at most one default in
// effect. The list owns its positions; their addresses stay put until they
// are deleted.
class TPlaybackPositionList {
public:
    using TChangeEvent = std::function<void(TPlaybackPositionList& sender, TPlaybackPosition* position,
                                            std::uint8_t flags)>;

    TPlaybackPositionList();
    ~TPlaybackPositionList();
    TPlaybackPositionList(const TPlaybackPositionList&) = delete;
    TPlaybackPositionList& operator=(const TPlaybackPositionList&) = delete;

    // The list's one observer; the owning item sets it.
    TChangeEvent OnChange;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises "List index out of bounds (%d)" for a bad index.
    TPlaybackPosition& GetItem(int index) const;
    int IndexOf(const TPlaybackPosition* position) const;

    // Appends a position of kind ptNone, value 0; reports pcAddDelete, then
    // checks the defaults.
    TPlaybackPosition& Add();
    // Raises "List index out of bounds (%d)" for a bad index, after nothing
    // has changed.
    void Delete(int index);
    // Deletes every position without a report.
    void Clear();
    // Makes this list a copy of source (positions, values and flags, in
    // order) without a report of its own.
    void Assign(const TPlaybackPositionList& source);

    // The default of a kind, or none. A kind outside 0-5 raises.
    TPlaybackPosition* GetDefault(TPlaybackPositionType kind) const;
    bool HasPosition(TPlaybackPositionType kind) const;
    // The value of the kind's default; 0 without one.
    std::int64_t GetPositionValue(TPlaybackPositionType kind) const;

    // A new "Positions" element made in document, not yet appended.
    QDomElement SaveToXML(QDomDocument& document) const;
    // Replaces the content from a "Positions" element. A bad number raises
    // at its child; the positions read before it stay.
    void LoadFromXML(const QDomElement& node);

    // Default bookkeeping of a setter's report, then OnChange.
    void Changed(TPlaybackPosition& position, std::uint8_t flags);
    // Gives every kind that has members but no flagged default its first
    // member as default.
    void UpdateDefaults();

private:
    void KindChanged(TPlaybackPosition& position);
    void DefaultChanged(TPlaybackPosition& position);
    void Report(TPlaybackPosition* position, std::uint8_t flags);
    TPlaybackPosition& Append();

    std::vector<std::unique_ptr<TPlaybackPosition>> FItems;
    TPlaybackPosition* Defaults[PlaybackPositionTypeCount] = {};
};
