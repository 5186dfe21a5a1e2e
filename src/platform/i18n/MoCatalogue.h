#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The singular translations of one GNU gettext message catalogue (.mo) in
// either byte order, decoded from the catalogue's charset. A file that is
// missing, truncated, inconsistent or in an unknown charset is refused as a
// whole, since a half-read catalogue would mix languages at random.
class TMoCatalogue {
public:
    // Replaces the content by the catalogue in the file; false (and an empty
    // catalogue) when the file cannot be read or is refused.
    bool LoadFromFile(const QString& fileName);
    // The same for the bytes of a catalogue.
    bool LoadFromBytes(const QByteArray& bytes);

    // The translation of a UTF-8 message id; a null QString when the
    // catalogue has none (or only an empty one).
    QString Find(const QByteArray& messageId) const;

    int Count() const { return static_cast<int>(FTranslations.size()); }

private:
    QHash<QByteArray, QString> FTranslations;
};
