/*
 * Plays a rotation list's files in turn. Each GetPlayFileName call reads the INI list afresh and
 * advances its stored NextIndex, and BuildSource opens the file it returns.
 */
#include "model/RotationFilePlaylistItem.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("playlist");

} // namespace

std::shared_ptr<TFilePlaylistItem> TRotationFilePlaylistItem::Create()
{
    return MakeItem<TRotationFilePlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TRotationFilePlaylistItem::CreateSameKind() const
{
    return Create();
}

QString TRotationFilePlaylistItem::GetTypeName() const
{
    return QStringLiteral("RotationFile");
}

QString TRotationFilePlaylistItem::GetPlayFileName()
{
    TIniFile list(FFileName);
    const int count = list.ReadInteger(Section, QStringLiteral("NumberOfEntries"), 0);
    if (count <= 0) return QString();
    int index = list.ReadInteger(Section, QStringLiteral("NextIndex"), 1);
    // A list edited by hand may point past its end; it starts over rather
    // than yielding nothing for ever.
    if (index < 1 || index > count) index = 1;
    const QString entry = list.ReadString(Section, QStringLiteral("File") + QString::number(index), QString());
    // Indices start at 1: with 3 entries and NextIndex 3, File3 is read and NextIndex becomes 1.
    // The index moves on even for an empty entry.
    list.WriteInteger(Section, QStringLiteral("NextIndex"), index == count ? 1 : index + 1);
    if (entry.isEmpty()) return entry;
    // Relative entries resolve against the list's folder, and cleanPath folds "." and "..".
    return QDir::cleanPath(QFileInfo(FFileName).absoluteDir().absoluteFilePath(entry));
}

TBrondaloSourcePtr TRotationFilePlaylistItem::BuildSource(const QString& deviceText)
{
    return OpenItemSource(deviceText, QStringLiteral("file://") + GetPlayFileName(), FLastError);
}
