/*
 * The plain file playlist item, the factory that picks a kind of file item by extension, and the
 * helper that opens an item's audio source. CreateFileItem scans the registry, makes the item,
 * sets its file name and title, and can call ReadInfo. ReadInfo runs ReadDuration, then
 * ApplyFileNameFadeOut, then ReadTags through the virtual ReadDurationAndTags; the fade-out step
 * needs FDuration to be read first. Properties, info lines, clones and XML each extend the base
 * item's with the file name.
 */
#include "model/FilePlaylistItem.h"

#include "audio/AudioInterface.h"
#include "audio/OutputDevice.h"
#include "model/BrondaloTools.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/mediainfo/WavInfo.h"

#include <limits>

namespace {

// "~7.5.mp3" at the very end of the name: the seconds before the end of
// the file at which it fades out.
constexpr auto FadeOutPattern = "~(\\d+(?:\\.\\d+)?)\\.\\S{3,4}$";

// Seconds written with "." as decimal point, whatever the locale, as ticks
// truncated toward zero, digit by digit so no binary fraction creeps in.
std::int64_t DecimalSecondsToTicks(const QString& text)
{
    // One message serves every refusal: a non-digit in either part, or too many whole digits.
    const auto fail = [&] { throw EBrondalo(Format(QStringLiteral("'%s' is not a valid floating point value"), {text})); };
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    constexpr std::int64_t Limit = std::numeric_limits<std::int64_t>::max() / TicksPerSecond;
    std::int64_t seconds = 0;
    for (const QChar digit : whole) {
        if (digit < u'0' || digit > u'9') fail();
        // Limit is the largest number of whole seconds whose ticks fit 64 bits; this check keeps
        // seconds * 10 + 9 within it, so seconds * TicksPerSecond below cannot overflow. Empty
        // text gives 0.
        if (seconds > (Limit - 9) / 10) fail();
        seconds = seconds * 10 + (digit.unicode() - u'0');
    }
    std::int64_t ticks = seconds * TicksPerSecond;
    std::int64_t scale = TicksPerSecond;
    for (const QChar digit : fraction) {
        if (digit < u'0' || digit > u'9') fail();
        // Each fraction digit is worth a tenth of the one before. After seven digits the scale is
        // 0, so further digits are checked but add nothing. Example: "7.25" is 70,000,000 +
        // 2,000,000 + 500,000 = 72,500,000 ticks.
        scale /= 10;
        ticks += (digit.unicode() - u'0') * scale;
    }
    return ticks;
}

} // namespace

std::shared_ptr<TFilePlaylistItem> TFilePlaylistItem::Create()
{
    return MakeItem<TFilePlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TFilePlaylistItem::CreateSameKind() const
{
    return Create();
}

void TFilePlaylistItem::SetFileName(const QString& value)
{
    FFileName = value;
    Changed(icField);
}

QString TFilePlaylistItem::GetPlayFileName()
{
    return FFileName;
}

void TFilePlaylistItem::ApplyFileNameFadeOut()
{
    TBrondaloRegExpr expression{QString::fromLatin1(FadeOutPattern)};
    // "$" must not match before a final line break: "Song~10.mp3\n" has no
    // fade-out suffix.
    expression.SetModifierDollarEndOnly(true);
    // Without a match the positions stay as they are; group 1 holds the digits and the optional
    // fraction before the extension.
    if (!expression.Exec(FFileName)) return;
    // Example: a 30 s duration (300,000,000 ticks) and "Jingle~7.5.mp3" give 300,000,000 -
    // 75,000,000 = 225,000,000, a fade-out at 22.5 s.
    const std::int64_t value = FDuration - DecimalSecondsToTicks(expression.Match(1));
    // A fade-out before the start means the duration is unknown or shorter
    // than the suffix says: no position is better than a wrong one.
    if (value < 0) return;
    TPlaybackPosition& position = FPositions.Add();
    position.SetPositionType(ptFadeOut);
    position.SetValue(value);
}

void TFilePlaylistItem::ReadInfo()
{
    // Any exception, whether from reading a WAV header or from a bad suffix, only marks the item,
    // and the steps after the failing one are skipped.
    try {
        ReadDurationAndTags();
    } catch (...) {
        FHasError = true;
    }
}

void TFilePlaylistItem::ReadDurationAndTags()
{
    ReadDuration();
    ApplyFileNameFadeOut();
    ReadTags();
}

QString TFilePlaylistItem::GetTypeName() const
{
    return QStringLiteral("File");
}

QStringList TFilePlaylistItem::GetPropertyList() const
{
    // The label is translated here and in SetPropertyList, so rows read back through
    // PropertyValue's name match under the same language.
    return TPlaylistItem::GetPropertyList() << _("File name") + u'=' + FFileName;
}

void TFilePlaylistItem::SetPropertyList(const QStringList& values)
{
    TPlaylistItem::SetPropertyList(values);
    // A list without this row sets the file name to empty.
    FFileName = PropertyValue(values, _("File name"));
}

QStringList TFilePlaylistItem::GetInfoLines() const
{
    return TPlaylistItem::GetInfoLines() << Format(_("File name: %s"), {FFileName});
}

std::shared_ptr<IPlaylistItem> TFilePlaylistItem::Clone() const
{
    // The base clone makes an item of the same kind through CreateSameKind; only the file name is
    // added here.
    const std::shared_ptr<IPlaylistItem> clone = TPlaylistItem::Clone();
    // Through the interface, so that a kind's own SetFileName runs.
    if (IFilePlaylistItem* file = Supports<IFilePlaylistItem>(clone.get())) file->SetFileName(FFileName);
    return clone;
}

QDomElement TFilePlaylistItem::SaveToXML(QDomDocument& document) const
{
    QDomElement element = TPlaylistItem::SaveToXML(document);
    AddTextNode(element, QStringLiteral("Filename"), FFileName);
    return element;
}

void TFilePlaylistItem::LoadFromXML(const QDomElement& node)
{
    TPlaylistItem::LoadFromXML(node);
    // With several Filename children the last one wins; with none, the file name keeps its value.
    for (QDomElement child = node.firstChildElement(QStringLiteral("Filename")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Filename")))
        FFileName = child.text();
}

void TFilePlaylistItem::ReadDuration()
{
    // Only WAV files get a duration here, whatever the case of their extension: "a.Wav" counts.
    if (FileExtension(FFileName).toUpper() != QLatin1String("WAV")) return;
    FDuration = ReadWavInfo(FFileName).DurationTicks();
}

void TFilePlaylistItem::ReadTags() {}

TBrondaloSourcePtr TFilePlaylistItem::BuildSource(const QString& deviceText)
{
    return OpenItemSource(deviceText, QStringLiteral("file://") + FFileName, FLastError);
}

TBrondaloSourcePtr OpenItemSource(const QString& deviceText, const QString& location, QString& lastError)
{
    TOutputDevice device;
    device.SetText(deviceText);
    TAudioInterfaceClass chosen = nullptr;
    const TAudioInterfaceList& interfaces = AudioInterfaceClasses();
    // There is no break, so with two interfaces of one name the later one is chosen.
    for (int i = 0; i < interfaces.Count(); ++i)
        if (interfaces.Get(i)->GetName() == device.InterfaceName) chosen = interfaces.Get(i);
    if (!chosen)
        throw EBrondalo(Format(QStringLiteral("BuildSource: No such Interface: %s"), {device.InterfaceName}));
    try {
        return chosen->CreateSource(device, location);
    } catch (...) {
        // The message is stored before the wrapped error is raised; the throw below is reached
        // only from this path.
        lastError = CurrentErrorMessage();
    }
    throw EBrondalo(Format(_("BuildSorce: %s"), {lastError}));
}

std::vector<TFileItemClassRef>& FileItemClasses()
{
    static std::vector<TFileItemClassRef> classes;
    return classes;
}

void RegisterFileItemClass(TFileItemClassRef itemClass)
{
    FileItemClasses().push_back(itemClass);
}

std::shared_ptr<TFilePlaylistItem> CreateFileItem(const QString& fileName, bool readInfo)
{
    const QString ext = FileExtension(fileName);
    TFileItemClassRef chosen = nullptr;
    // There is no break, so a later registration that takes the same extension overrides an
    // earlier one.
    for (TFileItemClassRef itemClass : FileItemClasses())
        if (itemClass->CanHandleExtension(ext)) chosen = itemClass;
    // An unknown or missing extension gives a plain file item.
    const std::shared_ptr<TFilePlaylistItem> item = chosen ? chosen->CreateItem() : TFilePlaylistItem::Create();
    item->SetFileName(fileName);
    // The title defaults to the name without its folder, extension kept: "/music/a.mp3" gets
    // "a.mp3".
    item->SetTitle(FileTitle(fileName));
    if (readInfo) item->ReadInfo();
    return item;
}

QString FileTitle(const QString& fileName)
{
    // Only '/' separates folders; without one, lastIndexOf gives -1 and the whole name is kept.
    return fileName.mid(fileName.lastIndexOf(u'/') + 1);
}

QString FileExtension(const QString& fileName)
{
    const QString title = FileTitle(fileName);
    // The dot is searched for in the title only, so "/a.b/c" has no extension, while a title of
    // ".mp3" gives "mp3".
    const qsizetype dot = title.lastIndexOf(u'.');
    return dot < 0 ? QString() : title.mid(dot + 1);
}
