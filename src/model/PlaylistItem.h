#pragma once

#include "audio/BrondaloSource.h"
#include "model/PlaybackPosition.h"
#include "platform/core/Interface.h"
#include "platform/text/TextUtils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// A colour with red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;

// Change flags of IPlaylistItemClient::ItemChanged.
enum : std::uint8_t {
    icPosition = 1,      // a cue position's value, kind or default changed (data: it)
    icPositionList = 2,  // a cue position was added or deleted (no data)
    icField = 4,         // a field of the item changed (no data)
};

// One playable entry of a playlist. Holders keep it through
// std::shared_ptr<IPlaylistItem>; it lives as long as one of them does.
// Every setter stores and tells the item's clients, even when the value did
// not change.
class IPlaylistItem : public virtual IInterface {
public:
    virtual QString GetArtist() const = 0;
    virtual void SetArtist(const QString& value) = 0;
    virtual QString GetTitle() const = 0;
    virtual void SetTitle(const QString& value) = 0;
    virtual QString GetComment() const = 0;
    virtual void SetComment(const QString& value) = 0;
    // Ticks; 0 or less means not known.
    virtual std::int64_t GetDuration() const = 0;
    virtual void SetDuration(std::int64_t value) = 0;
    virtual QString GetEndType() const = 0;
    virtual void SetEndType(const QString& value) = 0;
    virtual TColor GetColor() const = 0;
    virtual void SetColor(TColor value) = 0;
    virtual bool GetHasColor() const = 0;
    virtual void SetHasColor(bool value) = 0;
    virtual bool GetHasError() const = 0;
    virtual void SetHasError(bool value) = 0;
    // Key of the song-database record; 0 means none.
    virtual int GetDatabaseID() const = 0;
    virtual void SetDatabaseID(int value) = 0;
    // The playing length shown in lists ("h:mm:ss"), or empty when unknown.
    virtual QString GetDurationText() const = 0;
    // The intro length ("m:ss"), or empty without a Ramp position.
    virtual QString GetRampText() const = 0;
    virtual TDateTime GetStartTime() const = 0;
    virtual void SetStartTime(TDateTime value) = 0;
    // -1 means not started.
    virtual TDateTime GetActualStartTime() const = 0;
    virtual void SetActualStartTime(TDateTime value) = 0;
    virtual bool GetStartTimeAbsolute() const = 0;
    virtual void SetStartTimeAbsolute(bool value) = 0;
    // 0 means never.
    virtual TDateTime GetLastPlayed() const = 0;
    virtual void SetLastPlayed(TDateTime value) = 0;
    // -1 means none.
    virtual TDateTime GetFixTime() const = 0;
    virtual void SetFixTime(TDateTime value) = 0;
    // Name=Value rows for the operator.
    virtual QStringList GetPropertyList() const = 0;
    virtual void SetPropertyList(const QStringList& values) = 0;
    // The item's own list, not a copy.
    virtual TPlaybackPositionList& GetPositions() = 0;
    virtual QStringList GetInfoLines() const = 0;
    // Also the name of the item's XML element.
    virtual QString GetTypeName() const = 0;
    // The observers; they add and remove themselves here.
    virtual TInterfaceList& GetClients() = 0;
    virtual QString GetLastPlayedText() const = 0;
    // Opens a playback source for the item on the output device of
    // deviceText (an output device's text form).
    virtual TBrondaloSourcePtr BuildSource(const QString& deviceText) = 0;
    virtual std::shared_ptr<IPlaylistItem> Clone() const = 0;
    virtual void ReadTags() = 0;
    virtual void WriteTags() = 0;
    // Between the two the item tells nobody; nothing is sent afterwards.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The number of holders of the item.
    virtual long GetRefCount() const = 0;
};

// What can write itself as an XML element and read itself back.
class IXMLStorable : public virtual IInterface {
public:
    // A new element made in document, not yet appended to anything.
    virtual QDomElement SaveToXML(QDomDocument& document) const = 0;
    virtual void LoadFromXML(const QDomElement& node) = 0;
};

// The observer of an item.
class IPlaylistItemClient : public virtual IInterface {
public:
    // changes holds the ic... flags; data is the position concerned, or none.
    virtual void ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t changes,
                             TPlaybackPosition* data) = 0;
};

// What every kind of item shares. Kinds are made only through MakeItem (a
// std::make_shared), so that the item can hand itself to its observers.
class TPlaylistItem : public IPlaylistItem,
                      public IXMLStorable,
                      public std::enable_shared_from_this<TPlaylistItem> {
public:
    ~TPlaylistItem() override;
    TPlaylistItem(const TPlaylistItem&) = delete;
    TPlaylistItem& operator=(const TPlaylistItem&) = delete;

    QString GetArtist() const override { return FArtist; }
    void SetArtist(const QString& value) override;
    QString GetTitle() const override { return FTitle; }
    void SetTitle(const QString& value) override;
    QString GetComment() const override { return FComment; }
    void SetComment(const QString& value) override;
    std::int64_t GetDuration() const override { return FDuration; }
    void SetDuration(std::int64_t value) override;
    QString GetEndType() const override { return FEndType; }
    void SetEndType(const QString& value) override;
    TColor GetColor() const override { return FColor; }
    void SetColor(TColor value) override;
    bool GetHasColor() const override { return FHasColor; }
    void SetHasColor(bool value) override;
    bool GetHasError() const override { return FHasError; }
    void SetHasError(bool value) override;
    int GetDatabaseID() const override { return FDatabaseID; }
    void SetDatabaseID(int value) override;
    QString GetDurationText() const override;
    QString GetRampText() const override;
    TDateTime GetStartTime() const override { return FStartTime; }
    void SetStartTime(TDateTime value) override;
    TDateTime GetActualStartTime() const override { return FActualStartTime; }
    void SetActualStartTime(TDateTime value) override;
    bool GetStartTimeAbsolute() const override { return FStartTimeAbsolute; }
    void SetStartTimeAbsolute(bool value) override;
    TDateTime GetLastPlayed() const override { return FLastPlayed; }
    void SetLastPlayed(TDateTime value) override;
    TDateTime GetFixTime() const override { return FFixTime; }
    void SetFixTime(TDateTime value) override;
    QStringList GetPropertyList() const override;
    void SetPropertyList(const QStringList& values) override;
    TPlaybackPositionList& GetPositions() override { return FPositions; }
    QStringList GetInfoLines() const override;
    QString GetTypeName() const override;
    TInterfaceList& GetClients() override { return FClients; }
    QString GetLastPlayedText() const override;
    TBrondaloSourcePtr BuildSource(const QString& deviceText) override;
    std::shared_ptr<IPlaylistItem> Clone() const override;
    void ReadTags() override;
    void WriteTags() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    long GetRefCount() const override;

    QDomElement SaveToXML(QDomDocument& document) const override;
    void LoadFromXML(const QDomElement& node) override;

    // Fills Duration from the medium.
    virtual void ReadDuration();

    // The message of the last failed BuildSource.
    QString GetLastError() const { return FLastError; }
    const TPlaybackPositionList& GetPositions() const { return FPositions; }

protected:
    TPlaylistItem();

    // Makes an item of kind T through std::make_shared, also when T's
    // constructors are protected.
    template <typename T, typename... Args>
    static std::shared_ptr<T> MakeItem(Args&&... args)
    {
        struct TMadeItem final : T {
            explicit TMadeItem(Args&&... a) : T(std::forward<Args>(a)...) {}
        };
        return std::make_shared<TMadeItem>(std::forward<Args>(args)...);
    }

    // A new, empty item of this item's own kind (Clone fills it).
    virtual std::shared_ptr<TPlaylistItem> CreateSameKind() const = 0;

    // Tells every client that supports IPlaylistItemClient, unless an update
    // is running.
    void Changed(std::uint8_t changes, TPlaybackPosition* data = nullptr);

    // Fields that the kinds also set directly, without a report.
    QString FArtist;
    QString FTitle;
    TPlaybackPositionList FPositions;
    std::int64_t FDuration = 0;
    TColor FColor = 0;
    bool FHasColor = false;
    bool FHasError = false;
    QString FEndType;
    TDateTime FStartTime = 0;
    TDateTime FActualStartTime = -1;
    bool FStartTimeAbsolute = false;
    TDateTime FLastPlayed = 0;
    TDateTime FFixTime = -1;
    int FDatabaseID = 0;
    QString FLastError;
    int FUpdateCount = 0;
    QString FComment;
    TInterfaceList FClients;

private:
    void PositionsChanged(TPlaybackPosition* position, std::uint8_t flags);
};
