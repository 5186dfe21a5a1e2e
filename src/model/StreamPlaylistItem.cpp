/*
 * Adds a URL to the base playlist item. Each override first calls the base version, then adds,
 * reads or copies the URL in property lists, info lines, clones and XML. The URL is also what the
 * audio source is opened from.
 */
#include "model/StreamPlaylistItem.h"

#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "platform/i18n/Gettext.h"

std::shared_ptr<TStreamPlaylistItem> TStreamPlaylistItem::Create()
{
    return MakeItem<TStreamPlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TStreamPlaylistItem::CreateSameKind() const
{
    return Create();
}

QString TStreamPlaylistItem::GetTypeName() const
{
    return QStringLiteral("Stream");
}

QStringList TStreamPlaylistItem::GetPropertyList() const
{
    return TPlaylistItem::GetPropertyList() << _("URL") + u'=' + FURL;
}

void TStreamPlaylistItem::SetPropertyList(const QStringList& values)
{
    TPlaylistItem::SetPropertyList(values);
    // The key is the translated word, as GetPropertyList writes it, so both must run under the
    // same language.
    FURL = PropertyValue(values, _("URL"));
}

QStringList TStreamPlaylistItem::GetInfoLines() const
{
    return TPlaylistItem::GetInfoLines() << Format(_("URL: %s"), {FURL});
}

std::shared_ptr<IPlaylistItem> TStreamPlaylistItem::Clone() const
{
    const std::shared_ptr<IPlaylistItem> clone = TPlaylistItem::Clone();
    dynamic_cast<TStreamPlaylistItem&>(*clone).FURL = FURL;
    return clone;
}

QDomElement TStreamPlaylistItem::SaveToXML(QDomDocument& document) const
{
    QDomElement element = TPlaylistItem::SaveToXML(document);
    AddTextNode(element, QStringLiteral("URL"), FURL);
    return element;
}

void TStreamPlaylistItem::LoadFromXML(const QDomElement& node)
{
    TPlaylistItem::LoadFromXML(node);
    // Every URL child is read in turn, so the last one wins; with none, FURL keeps its previous
    // value.
    for (QDomElement child = node.firstChildElement(QStringLiteral("URL")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("URL")))
        FURL = child.text();
}

TBrondaloSourcePtr TStreamPlaylistItem::BuildSource(const QString& deviceText)
{
    return OpenItemSource(deviceText, FURL, FLastError);
}
