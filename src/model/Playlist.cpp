#include "model/Playlist.h"

#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "model/MP3FilePlaylistItem.h"
#include "model/OggFilePlaylistItem.h"
#include "model/PlaylistFilePlaylistItem.h"
#include "model/RotationFilePlaylistItem.h"
#include "model/StreamPlaylistItem.h"
#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "platform/ini/SafeFile.h"
#include "platform/ini/Windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

// Lists naming lists nest through playlist-file items, each loading its
// file at once. These bounds keep lists that name each other from nesting
// without end or multiplying into billions of items.
constexpr int MaxNesting = 8;
constexpr int MaxItemsPerLoad = 100'000;

struct TM3ULoads {
    std::vector<QString> Paths;
    int Items = 0;
};
thread_local TM3ULoads Loads;

// One list being read on this thread, for the life of the object; raises
// when the list is already being read or the nesting is too deep.
class TM3ULoad {
public:
    explicit TM3ULoad(const QString& path)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString key = canonical.isEmpty() ? path : canonical;
        if (Loads.Paths.empty()) Loads.Items = 0;
        if (std::find(Loads.Paths.begin(), Loads.Paths.end(), key) != Loads.Paths.end())
            throw EBrondalo(QStringLiteral("The list names itself: ") + path);
        if (int(Loads.Paths.size()) >= MaxNesting) throw EBrondalo(QStringLiteral("Lists nested too deep: ") + path);
        Loads.Paths.push_back(key);
    }
    ~TM3ULoad() { Loads.Paths.pop_back(); }
    TM3ULoad(const TM3ULoad&) = delete;
    TM3ULoad& operator=(const TM3ULoad&) = delete;

    static void CountItem()
    {
        if (++Loads.Items > MaxItemsPerLoad) throw EBrondalo(QStringLiteral("Too many items in the lists"));
    }
};

// Lines end at CR LF, LF or CR.
template <typename TText>
QList<TText> SplitLines(const TText& text)
{
    QList<TText> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

// A list is UTF-8 when it is valid UTF-8 throughout, else Windows-1252. One
// that begins with the UTF-8 mark says it is UTF-8, and a line in it that
// is not was typed in by hand on Windows: each line is read on its own.
// Windows players also save lists as UTF-16 after its mark, in either byte
// order. The mark is never part of a line.
QStringList ListLines(const QByteArray& bytes)
{
    static const QByteArray Mark = QByteArrayLiteral("\xEF\xBB\xBF");
    static const struct {
        QByteArray Mark;
        QStringConverter::Encoding Encoding;
    } Utf16Marks[] = {{QByteArrayLiteral("\xFF\xFE"), QStringConverter::Utf16LE},
                      {QByteArrayLiteral("\xFE\xFF"), QStringConverter::Utf16BE}};
    for (const auto& utf16 : Utf16Marks)
        if (bytes.startsWith(utf16.Mark)) return SplitLines(QString(QStringDecoder(utf16.Encoding)(bytes.mid(2))));
    if (!bytes.startsWith(Mark)) return SplitLines(DecodeUtf8OrWindows1252(bytes));
    QStringList lines;
    for (const QByteArray& line : SplitLines(bytes.mid(Mark.size()))) lines << DecodeUtf8OrWindows1252(line);
    return lines;
}

// The playing length of an item, from its cue-in to its fade-out or end;
// never below 0, so that an unknown duration cannot move later items back.
std::int64_t PlayingLength(IPlaylistItem& item)
{
    const TPlaybackPositionList& positions = item.GetPositions();
    const std::int64_t cueIn = positions.GetPositionValue(ptCueIn);
    const std::int64_t end = positions.HasPosition(ptFadeOut) ? positions.GetPositionValue(ptFadeOut) : item.GetDuration();
    return std::max<std::int64_t>(0, end - cueIn);
}

template <typename T>
std::shared_ptr<TPlaylistItem> MakeKind()
{
    return T::Create();
}

IPlaylistClient& ClientAt(const TInterfaceList& clients, int index)
{
    IPlaylistClient* client = Supports<IPlaylistClient>(clients.Get(index));
    if (!client) throw EBrondalo(QStringLiteral("Interface not supported"));
    return *client;
}

} // namespace

TPlaylist::TPlaylist() = default;

TPlaylist::~TPlaylist()
{
    for (const std::shared_ptr<IPlaylistItem>& item : FItems) item->GetClients().Remove(this);
}

int TPlaylist::GetCount() const
{
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

void TPlaylist::CheckIndex(int index, int limit) const
{
    if (index < 0 || index > limit) throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
}

std::shared_ptr<IPlaylistItem> TPlaylist::GetItem(int index) const
{
    std::lock_guard lock(FLock);
    CheckIndex(index, int(FItems.size()) - 1);
    ++FEntryWork;
    return FItems[index];
}

// The deque moves the entries on the shorter side of the place.
void TPlaylist::Entered(int index)
{
    const int count = int(FItems.size());
    ++FPlaces[FItems[std::size_t(index)].get()];
    FEntryWork += 1 + std::min(index, count - 1 - index);
}

void TPlaylist::Leaving(int index)
{
    const int count = int(FItems.size());
    const auto place = FPlaces.find(FItems[std::size_t(index)].get());
    if (--place->second == 0) FPlaces.erase(place);
    FEntryWork += 1 + std::min(index, count - 1 - index);
}

int TPlaylist::Add(const std::shared_ptr<IPlaylistItem>& item)
{
    int index;
    {
        std::lock_guard lock(FLock);
        index = int(FItems.size());
        FItems.push_back(item);
        Entered(index);
        item->GetClients().Add(this);
    }
    Stored(index);
    return index;
}

void TPlaylist::Insert(int index, const std::shared_ptr<IPlaylistItem>& item)
{
    {
        std::lock_guard lock(FLock);
        CheckIndex(index, int(FItems.size()));
        FItems.insert(FItems.begin() + index, item);
        Entered(index);
        item->GetClients().Add(this);
    }
    Stored(index);
}

void TPlaylist::Stored(int index)
{
    for (int i = 0; i < FClients.Count(); ++i) ClientAt(FClients, i).ItemInserted(this, index);
    Invalidate();
}

bool TPlaylist::AllowDelete(int index)
{
    bool allow = true;
    for (int i = 0; i < FClients.Count(); ++i) ClientAt(FClients, i).BeforeDeleteItem(this, index, allow);
    return allow;
}

void TPlaylist::Detach(const std::shared_ptr<IPlaylistItem>& item)
{
    item->GetClients().Remove(this);
}

void TPlaylist::Delete(int index)
{
    CheckIndex(index, GetCount() - 1);
    if (!AllowDelete(index)) return;
    {
        std::lock_guard lock(FLock);
        // An observer may have changed the list while it was asked.
        CheckIndex(index, int(FItems.size()) - 1);
        Detach(FItems[index]);
        Leaving(index);
        FItems.erase(FItems.begin() + index);
    }
    Invalidate();
}

void TPlaylist::Clear()
{
    {
        std::lock_guard lock(FLock);
        std::size_t i = 0;
        while (i < FItems.size()) {
            if (!AllowDelete(int(i))) {
                ++FEntryWork;
                ++i;
                continue;
            }
            Detach(FItems[i]);
            Leaving(int(i));
            FItems.erase(FItems.begin() + std::ptrdiff_t(i));
        }
    }
    Invalidate();
}

int TPlaylist::IndexOf(const IPlaylistItem* item) const
{
    std::lock_guard lock(FLock);
    if (!FPlaces.contains(item)) return -1;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        ++FEntryWork;
        if (FItems[i].get() == item) return int(i);
    }
    return -1;
}

bool TPlaylist::StandsAfter(const IPlaylistItem* item, int index) const
{
    std::lock_guard lock(FLock);
    if (!FPlaces.contains(item)) return false;
    const int last = std::min(index, int(FItems.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        ++FEntryWork;
        if (FItems[std::size_t(i)].get() == item) return false;
    }
    return true;
}

std::int64_t TPlaylist::EntryWork() const
{
    std::lock_guard lock(FLock);
    return FEntryWork;
}

std::int64_t TPlaylist::GetTotalDuration()
{
    if (FTotalDuration < 0) {
        std::int64_t total = 0;
        const int count = GetCount();
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<IPlaylistItem> item = GetItem(i);
            total += std::max<std::int64_t>(0, item->GetDuration() - item->GetPositions().GetPositionValue(ptCueIn));
        }
        FTotalDuration = total;
    }
    return FTotalDuration;
}

void TPlaylist::Invalidate()
{
    FTotalDuration = -1;
    if (FUpdateCount.load() > 0)
        FStartTimesStale = true;
    else
        CalculateStartTimes();
    NotifyChanged(nullptr, 0);
}

void TPlaylist::CalculateStartTimes()
{
    FStartTimesStale = false;
    TDateTime nextStart = 0.0;
    bool absolute = false;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IPlaylistItem> item = GetItem(i);
        item->BeginUpdate();
        try {
            if (item->GetActualStartTime() >= 0) {
                item->SetStartTime(item->GetActualStartTime());
                absolute = true;
            } else if (item->GetFixTime() >= 0) {
                item->SetStartTime(item->GetFixTime());
                absolute = true;
            } else {
                item->SetStartTime(nextStart);
            }
            item->SetStartTimeAbsolute(absolute);
            nextStart = item->GetStartTime() + double(PlayingLength(*item)) / double(TicksPerDay);
        } catch (...) {
            item->EndUpdate();
            throw;
        }
        item->EndUpdate();
    }
}

void TPlaylist::BeginUpdate()
{
    ++FUpdateCount;
}

void TPlaylist::EndUpdate()
{
    int count = FUpdateCount.load();
    do {
        if (count <= 0) return;
    } while (!FUpdateCount.compare_exchange_weak(count, count - 1));
    if (count - 1 != 0) return;
    if (FStartTimesStale) CalculateStartTimes();
    NotifyChanged(nullptr, 0);
}

void TPlaylist::NotifyChanged(const std::shared_ptr<IPlaylistItem>& item, int data)
{
    if (FUpdateCount.load() >= 1) return;
    for (int i = 0; i < FClients.Count(); ++i) ClientAt(FClients, i).PlaylistChanged(this, item, data);
}

void TPlaylist::ItemChanged(const std::shared_ptr<IPlaylistItem>&, std::uint8_t, TPlaybackPosition*)
{
    Invalidate();
}

void TPlaylist::LoadFromM3U(const QString& fileName, bool append)
{
    TPlaylistUpdate batch(*this);
    try {
        if (!append) Clear();
        ReadM3U(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    } catch (...) {
        throw EBrondalo(QStringLiteral("Error loading ") + fileName);
    }
    batch.End();
}

void TPlaylist::ReadM3U(const QString& path)
{
    const TM3ULoad load(path);
    // As the configuration file is read: a FIFO, a device or a file too
    // large is refused at once, never waited for or read without end.
    const TFileContent content = ReadWholeFile(path);
    if (content.Result != TFileContent::Read) throw EBrondalo(content.Reason);
    // Entries resolve against the list's own folder; the process's current
    // folder stays as it is, since other threads and later names rely on it.
    const QDir folder = QFileInfo(path).absoluteDir();
    QString pendingTitle;
    for (const QString& line : ListLines(content.Bytes)) {
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const QString rest = line.mid(8);
            const qsizetype comma = rest.indexOf(u',');
            pendingTitle = comma < 0 ? rest : rest.mid(comma + 1);
            continue;
        }
        // Blank lines, the header and other directives name no file.
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        TM3ULoad::CountItem();
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(QDir::cleanPath(folder.absoluteFilePath(line)), true);
        Add(item);
        if (!pendingTitle.isEmpty()) item->SetTitle(pendingTitle);
        pendingTitle.clear();
    }
}

void TPlaylist::LoadFromXML(const QDomElement& node, bool append)
{
    CheckXmlBounds(node);
    TPlaylistUpdate batch(*this);
    if (!append) Clear();
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The item reads its element before it joins: a failing element is
        // never left half-read in the list.
        const std::shared_ptr<TPlaylistItem> item = ItemClassFromName(child.tagName())();
        item->LoadFromXML(child);
        Add(item);
    }
    batch.End();
}

TPlaylistItemClass TPlaylist::ItemClassFromName(const QString& name)
{
    static const struct {
        const char* Name;
        TPlaylistItemClass Class;
    } Classes[] = {
        {"File", &MakeKind<TFilePlaylistItem>},
        {"MP3File", &MakeKind<TMP3FilePlaylistItem>},
        {"OggFile", &MakeKind<TOggFilePlaylistItem>},
        {"Stream", &MakeKind<TStreamPlaylistItem>},
        {"RotationFile", &MakeKind<TRotationFilePlaylistItem>},
        {"Playlist", &MakeKind<TPlaylistFilePlaylistItem>},
    };
    for (const auto& entry : Classes)
        if (name == QLatin1String(entry.Name)) return entry.Class;
    throw EBrondalo(QStringLiteral("Invalid PlaylistItem Class: ") + name);
}

TPlaylistUpdate::~TPlaylistUpdate()
{
    if (!FPlaylist) return;
    try {
        FPlaylist->EndUpdate();
    } catch (...) {
        // Left by an exception already: a second one would end the program.
    }
}

void TPlaylistUpdate::End()
{
    TPlaylist* playlist = FPlaylist;
    FPlaylist = nullptr;
    playlist->EndUpdate();
}
