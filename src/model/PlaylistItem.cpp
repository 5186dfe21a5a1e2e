/*
 * Holds the state every playlist item kind shares: plain fields with setters, cue positions, XML
 * storage and change reports to observers. Each setter and each position-list change ends in
 * Changed, which tells every client that supports IPlaylistItemClient. Nothing is sent while
 * BeginUpdate's count is raised, or when no std::shared_ptr holds the item. Kind-specific
 * operations throw here, and Clone relies on CreateSameKind for the empty copy it fills.
 */
#include "model/PlaylistItem.h"

#include "model/BrondaloTools.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// The base versions of GetTypeName, BuildSource, ReadDuration, ReadTags and WriteTags all end
// here, so a kind must override each one it is used for.
[[noreturn]] void RaiseAbstract()
{
    throw EBrondalo(QStringLiteral("Abstract Error"));
}

// Positions come from outside (tags, lists), so their difference may not fit.
std::int64_t Span(std::int64_t to, std::int64_t from)
{
    std::int64_t span = 0;
    // __builtin_sub_overflow works out to - from at full precision and reports whether it fits, so
    // to = INT64_MAX with from = -1 throws instead of wrapping.
    if (__builtin_sub_overflow(to, from, &span))
        throw EBrondalo(QStringLiteral("Integer overflow"));
    return span;
}

// "#RRGGBB" as a colour value, or none; the first character is not
// examined.
std::optional<TColor> ParseColor(const QString& text)
{
    const QStringView digits = QStringView(text).mid(1, 6);
    // The ASCII check keeps other code points away from std::isxdigit, whose argument must fit an
    // unsigned char.
    const auto isHexDigit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    if (text.size() < 7 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    const TColor rgb = digits.toUInt(nullptr, 16);
    // The hex text is read as 0xRRGGBB, and red and blue then swap places to suit TColor:
    // "#112233" gives 0x112233, then 0x11 | 0x2200 | 0x330000 = 0x332211. Text longer than seven
    // characters passes, and its tail is not read.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

QString ColorText(TColor color)
{
    QString text = QStringLiteral("#");
    // Channel 0 is the lowest byte (red), so 0x332211 prints as "#112233", each byte as two
    // upper-case hex digits, the inverse of ParseColor.
    for (int channel = 0; channel < 3; ++channel)
        text += QStringLiteral("%1").arg(color >> (8 * channel) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

// The kinds of the single-position children that older lists carry.
TPlaybackPositionType LegacyPositionKind(const QString& name)
{
    if (name == QLatin1String("CuePos"))
        return ptCueIn;
    if (name == QLatin1String("Ramp"))
        return ptRamp;
    if (name == QLatin1String("OutroPos"))
        return ptOutro;
    if (name == QLatin1String("FadeOutPos"))
        return ptFadeOut;
    return ptNone;
}

}  // namespace

TPlaylistItem::TPlaylistItem()
{
    // Each change the position list reports becomes a client report through PositionsChanged. The
    // lambda holds this, which the list cannot outlive because it is a member.
    FPositions.OnChange = [this](TPlaybackPositionList&, TPlaybackPosition* position, std::uint8_t flags) {
        PositionsChanged(position, flags);
    };
}

TPlaylistItem::~TPlaylistItem() = default;

// Like every setter here, it stores the value and reports icField without data. Between
// BeginUpdate and EndUpdate only the store happens.
void TPlaylistItem::SetArtist(const QString& value)
{
    FArtist = value;
    Changed(icField);
}

void TPlaylistItem::SetTitle(const QString& value)
{
    FTitle = value;
    Changed(icField);
}

void TPlaylistItem::SetComment(const QString& value)
{
    FComment = value;
    Changed(icField);
}

void TPlaylistItem::SetDuration(std::int64_t value)
{
    FDuration = value;
    Changed(icField);
}

void TPlaylistItem::SetEndType(const QString& value)
{
    FEndType = value;
    Changed(icField);
}

void TPlaylistItem::SetColor(TColor value)
{
    FColor = value;
    Changed(icField);
}

void TPlaylistItem::SetHasColor(bool value)
{
    FHasColor = value;
    Changed(icField);
}

void TPlaylistItem::SetHasError(bool value)
{
    FHasError = value;
    Changed(icField);
}

void TPlaylistItem::SetDatabaseID(int value)
{
    FDatabaseID = value;
    Changed(icField);
}

void TPlaylistItem::SetStartTime(TDateTime value)
{
    FStartTime = value;
    Changed(icField);
}

void TPlaylistItem::SetActualStartTime(TDateTime value)
{
    FActualStartTime = value;
    Changed(icField);
}

void TPlaylistItem::SetStartTimeAbsolute(bool value)
{
    FStartTimeAbsolute = value;
    Changed(icField);
}

void TPlaylistItem::SetLastPlayed(TDateTime value)
{
    FLastPlayed = value;
    Changed(icField);
}

void TPlaylistItem::SetFixTime(TDateTime value)
{
    FFixTime = value;
    Changed(icField);
}

QString TPlaylistItem::GetDurationText() const
{
    const std::int64_t cueIn = FPositions.GetPositionValue(ptCueIn);
    // The length runs from cue-in to the fade-out when there is one, else to the full duration:
    // Duration 1000 with cue-in 200 gives a span of 800 ticks.
    if (FPositions.HasPosition(ptFadeOut))
        return FormatSpanHours(Span(FPositions.GetPositionValue(ptFadeOut), cueIn));
    if (FDuration > 0)
        return FormatSpanHours(Span(FDuration, cueIn));
    return QString();
}

QString TPlaylistItem::GetRampText() const
{
    if (!FPositions.HasPosition(ptRamp))
        return QString();
    return FormatSpanMinutes(Span(FPositions.GetPositionValue(ptRamp), FPositions.GetPositionValue(ptCueIn)));
}

QStringList TPlaylistItem::GetPropertyList() const
{
    // The labels go through _() here and in SetPropertyList, so the rows are found again under the
    // same translated names.
    return {_("Title") + u'=' + FTitle, _("Artist") + u'=' + FArtist};
}

void TPlaylistItem::SetPropertyList(const QStringList& values)
{
    // These are two setters, so clients get two icField reports unless an update is running.
    SetArtist(PropertyValue(values, _("Artist")));
    SetTitle(PropertyValue(values, _("Title")));
}

QStringList TPlaylistItem::GetInfoLines() const
{
    QStringList lines;
    if (!FLastError.isEmpty())
        lines << Format(_("Last error: %s"), {FLastError}) << QString();
    // A start time that is not absolute counts from the playlist's start, and the line says so.
    const QString suffix =
        FStartTimeAbsolute ? QString() : QStringLiteral(" (") + _("relatively to beginning of playlist") + u')';
    lines << _("Calculated starting time:") + u' ' + FormatTimeOfDay(FStartTime) + suffix << QString();
    for (int i = 0; i < FPositions.Count(); ++i)
        lines << QString::number(FPositions.GetItem(i).GetValue());
    return lines;
}

QString TPlaylistItem::GetTypeName() const
{
    RaiseAbstract();
}

QString TPlaylistItem::GetLastPlayedText() const
{
    return FLastPlayed != 0 ? FormatTimeOfDay(FLastPlayed) : QString();
}

TBrondaloSourcePtr TPlaylistItem::BuildSource(const QString&)
{
    RaiseAbstract();
}

std::shared_ptr<IPlaylistItem> TPlaylistItem::Clone() const
{
    // The copy is a fresh item of the same kind held by a std::shared_ptr, so its setters can
    // report. Fields pass through them, and positions pass through Assign.
    const std::shared_ptr<TPlaylistItem> item = CreateSameKind();
    item->SetTitle(FTitle);
    item->SetDuration(FDuration);
    item->SetComment(FComment);
    item->FPositions.Assign(FPositions);
    item->SetColor(FColor);
    item->SetHasColor(FHasColor);
    item->SetEndType(FEndType);
    item->SetStartTime(FStartTime);
    item->SetActualStartTime(FActualStartTime);
    item->SetStartTimeAbsolute(FStartTimeAbsolute);
    item->SetArtist(FArtist);
    item->SetLastPlayed(FLastPlayed);
    item->SetDatabaseID(FDatabaseID);
    item->SetFixTime(FFixTime);
    return item;
}

void TPlaylistItem::ReadDuration()
{
    RaiseAbstract();
}

void TPlaylistItem::ReadTags()
{
    RaiseAbstract();
}

void TPlaylistItem::WriteTags()
{
    RaiseAbstract();
}

void TPlaylistItem::BeginUpdate()
{
    // Calls nest: reports resume only after the same number of EndUpdate calls.
    ++FUpdateCount;
}

void TPlaylistItem::EndUpdate()
{
    // A surplus call would otherwise leave the count below 0 and silence the
    // item for good.
    Q_ASSERT(FUpdateCount > 0);
    if (FUpdateCount > 0)
        --FUpdateCount;
}

long TPlaylistItem::GetRefCount() const
{
    // weak_from_this counts the std::shared_ptr owners, and an item that none owns gives 0.
    return weak_from_this().use_count();
}

QDomElement TPlaylistItem::SaveToXML(QDomDocument& document) const
{
    // The element is named by GetTypeName, so the base kind cannot save itself: that call throws.
    QDomElement element = document.createElement(GetTypeName());
    if (!FArtist.isEmpty())
        AddTextNode(element, QStringLiteral("Artist"), FArtist);
    if (!FTitle.isEmpty())
        AddTextNode(element, QStringLiteral("Title"), FTitle);
    if (!FComment.isEmpty())
        AddTextNode(element, QStringLiteral("Comment"), FComment);
    // Children appear only for values that are set. Empty texts, a Duration, LastPlayed or
    // DatabaseID of 0 or less, and a FixTime below 0 are left out. Positions is always written.
    if (FDuration > 0)
        AddTextNode(element, QStringLiteral("Duration"), QString::number(FDuration));
    element.appendChild(FPositions.SaveToXML(document));
    if (!FEndType.isEmpty())
        AddTextNode(element, QStringLiteral("EndType"), FEndType);
    if (FLastPlayed > 0)
        AddTextNode(element, QStringLiteral("LastPlayed"), QString::number(DateTimeToUnix(FLastPlayed)));
    if (FDatabaseID > 0)
        AddTextNode(element, QStringLiteral("DatabaseID"), QString::number(FDatabaseID));
    if (FFixTime >= 0)
        AddTextNode(element, QStringLiteral("FixTime"), FormatTimeOfDay(FFixTime));
    if (FHasColor)
        AddTextNode(element, QStringLiteral("Color"), ColorText(FColor));
    return element;
}

void TPlaylistItem::LoadFromXML(const QDomElement& node)
{
    // Only fix time, colour and positions are reset first, so any other field missing from the
    // element keeps its value. Fields are assigned directly, without an icField report.
    FFixTime = -1;
    FHasColor = false;
    FPositions.Clear();
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const QString text = child.text();
        if (name == QLatin1String("Title")) {
            FTitle = text;
        } else if (name == QLatin1String("Artist")) {
            FArtist = text;
        } else if (name == QLatin1String("Comment")) {
            FComment = text;
        } else if (name == QLatin1String("EndType")) {
            FEndType = text;
        } else if (name == QLatin1String("Duration")) {
            FDuration = ParseInt64(text);
        } else if (name == QLatin1String("Positions")) {
            FPositions.LoadFromXML(child);
        } else if (name == QLatin1String("LastPlayed")) {
            FLastPlayed = UnixToDateTime(ParseInt64(text));
        } else if (name == QLatin1String("DatabaseID")) {
            FDatabaseID = StrToInt(text);
        } else if (name == QLatin1String("FixTime")) {
            FFixTime = StrToTime(text);
        } else if (name == QLatin1String("Color")) {
            // A Color of "0" leaves the item without a colour. Any other text must be "#RRGGBB",
            // or loading stops with an exception.
            if (text != QLatin1String("0")) {
                const std::optional<TColor> color = ParseColor(text);
                if (!color)
                    throw EBrondalo(QStringLiteral("'%1' is not a valid integer value").arg(text));
                FColor = *color;
                FHasColor = true;
            }
        } else if (const TPlaybackPositionType kind = LegacyPositionKind(name); kind != ptNone) {
            TPlaybackPosition& position = FPositions.Add();
            position.SetPositionType(kind);
            position.SetValue(ParseInt64(text));
            position.SetIsDefault(true);
        }
    }
}

void TPlaylistItem::Changed(std::uint8_t changes, TPlaybackPosition* data)
{
    if (FUpdateCount != 0)
        return;
    // Held while the clients are told: one of them may drop the last other
    // reference. An item still being made or already being destroyed has
    // no holder to tell.
    const std::shared_ptr<IPlaylistItem> self = weak_from_this().lock();
    if (!self)
        return;
    const int count = FClients.Count();
    // count is taken once and the live Count() is checked too, so a client added during a report
    // is not told, and removals never push i past the list's end.
    for (int i = 0; i < count && i < FClients.Count(); ++i)
        if (IPlaylistItemClient* client = Supports<IPlaylistItemClient>(FClients.Get(i)))
            client->ItemChanged(self, changes, data);
}

void TPlaylistItem::PositionsChanged(TPlaybackPosition* position, std::uint8_t flags)
{
    // The flags map onto change kinds, possibly both: pcAddDelete with pcValue gives
    // icPositionList | icPosition = 3.
    std::uint8_t changes = (flags & pcAddDelete) ? icPositionList : 0;
    if (flags & (pcValue | pcKind | pcDefault))
        changes |= icPosition;
    Changed(changes, position);
}
