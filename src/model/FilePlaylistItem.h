#pragma once

#include "model/PlaylistItem.h"

#include <QString>
#include <memory>
#include <vector>

// An item that stands for a file.
class IFilePlaylistItem : public virtual IInterface {
public:
    virtual QString GetFileName() const = 0;
    virtual void SetFileName(const QString& value) = 0;
    // The file to play: the file itself, or the next entry of a rotation.
    virtual QString GetPlayFileName() = 0;
};

// A plain audio file; the kinds of file with more to read derive from it.
class TFilePlaylistItem : public TPlaylistItem, public IFilePlaylistItem {
public:
    static std::shared_ptr<TFilePlaylistItem> Create();

    QString GetFileName() const override { return FFileName; }
    void SetFileName(const QString& value) override;
    QString GetPlayFileName() override;
    // A fade-out time written into the file name ("Jingle~7.5.mp3") becomes
    // a FadeOut position counting back from the duration.
    virtual void ApplyFileNameFadeOut();
    // ReadDuration, ApplyFileNameFadeOut and ReadTags in that order; a
    // failure skips the rest and sets HasError, without a report.
    void ReadInfo();

    QString GetTypeName() const override;
    QStringList GetPropertyList() const override;
    void SetPropertyList(const QStringList& values) override;
    QStringList GetInfoLines() const override;
    std::shared_ptr<IPlaylistItem> Clone() const override;
    QDomElement SaveToXML(QDomDocument& document) const override;
    void LoadFromXML(const QDomElement& node) override;
    void ReadDuration() override;
    void ReadTags() override;
    // Opens the file on the output device that deviceText describes.
    TBrondaloSourcePtr BuildSource(const QString& deviceText) override;

protected:
    TFilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;
    // ReadInfo's steps, unguarded; a kind that reads the duration and the
    // tags from one open of the file takes them together.
    virtual void ReadDurationAndTags();

    QString FFileName;
};

// Opens location ("file://" + path, or a URL) through the audio interface
// that deviceText names: the last registered one of that name. When the
// interface cannot open it, lastError gets its message and the error raised
// wraps it.
TBrondaloSourcePtr OpenItemSource(const QString& deviceText, const QString& location, QString& lastError);

// One kind of file item as the factory knows it: a class, not an object.
// Each kind is one immutable descriptor whose address is the class
// reference.
class TFileItemClass {
public:
    virtual ~TFileItemClass() = default;
    virtual QString GetTypeName() const = 0;
    // ext is the file's extension without its dot, in the file name's case.
    virtual bool CanHandleExtension(const QString& ext) const = 0;
    virtual std::shared_ptr<TFilePlaylistItem> CreateItem() const = 0;
};
using TFileItemClassRef = const TFileItemClass*;

// The kind of file item T, taking the files with one extension or two
// (compared in upper case).
template <typename T>
class TFileItemKind final : public TFileItemClass {
public:
    TFileItemKind(const char* typeName, const char* extension, const char* otherExtension = nullptr)
        : FTypeName(typeName), FExtension(extension), FOtherExtension(otherExtension)
    {
    }
    QString GetTypeName() const override { return QString::fromLatin1(FTypeName); }
    bool CanHandleExtension(const QString& ext) const override
    {
        const QString upper = ext.toUpper();
        return upper == QLatin1String(FExtension) || (FOtherExtension && upper == QLatin1String(FOtherExtension));
    }
    std::shared_ptr<TFilePlaylistItem> CreateItem() const override { return T::Create(); }

private:
    const char* FTypeName;
    const char* FExtension;
    const char* FOtherExtension;
};

// The registered kinds in order of registration; filled during start-up,
// read afterwards.
std::vector<TFileItemClassRef>& FileItemClasses();
void RegisterFileItemClass(TFileItemClassRef itemClass);

// The item of the right kind for fileName: the last registered kind that
// takes its extension, or a plain file item. With readInfo the duration,
// the file-name fade-out and the tags are read; a failure there only sets
// HasError. Errors of making the item (a playlist file that cannot be
// loaded) pass on.
std::shared_ptr<TFilePlaylistItem> CreateFileItem(const QString& fileName, bool readInfo);

// The extension of a file name without its dot, empty when there is none.
QString FileExtension(const QString& fileName);
// The file name without its folder.
QString FileTitle(const QString& fileName);
