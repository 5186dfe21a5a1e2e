#pragma once

#include "model/PlaylistItem.h"

// An item that plays a URL (an internet radio stream); made by the playlist
// XML reader, not by the file-item factory.
class TStreamPlaylistItem : public TPlaylistItem {
public:
    static std::shared_ptr<TStreamPlaylistItem> Create();

    QString GetURL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }

    QString GetTypeName() const override;
    QStringList GetPropertyList() const override;
    void SetPropertyList(const QStringList& values) override;
    QStringList GetInfoLines() const override;
    std::shared_ptr<IPlaylistItem> Clone() const override;
    QDomElement SaveToXML(QDomDocument& document) const override;
    void LoadFromXML(const QDomElement& node) override;
    // The URL is handed to the audio interface as it stands.
    TBrondaloSourcePtr BuildSource(const QString& deviceText) override;

protected:
    TStreamPlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;

private:
    QString FURL;
};
