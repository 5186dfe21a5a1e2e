/*
 * Sets the configuration defaults for every playlist and player array. FirstCharacters and
 * CaptionBefore are standalone text helpers.
 */
#include "app/ConfigData.h"

#include <QTextBoundaryFinder>

TConfigData::TConfigData()
{
    FPlaylistProgressBar.fill(true);
    FPlaylistComments.fill(true);
    FPlaylistAutoLoad.fill(true);
    FPlaylistAutoUnload.fill(true);
    FPlaylistAutoUnloadEOF.fill(true);
    FPlaylistAllowAutomation.fill(true);
    FPlayerCount.fill(1);
    FPlaylistToolbarBottom.fill(true);
    for (int n = 0; n < MaxPlaylists; ++n) {
        // 255 is pure red in the stored form, where red sits in bits 0-7.
        FPlayerColor[n].fill(255);  // pure red
        FPlayerAdvancedPFL[n].fill(true);
        // Players are named "1", "2" and so on within each playlist.
        for (int m = 0; m < MaxPlayers; ++m) FPlayerName[n][m] = QString::number(m + 1);
    }
}

QString FirstCharacters(const QString& text, int count)
{
    // Grapheme boundaries keep a letter with its combining accent, or a surrogate pair, together
    // as one character.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // A count of 0 or less gives an empty string.
    for (int i = 0; i < count && end < text.size(); ++i) {
        end = boundaries.toNextBoundary();
        // A negative result means no further boundary, so the whole text is returned.
        if (end < 0) return text;
    }
    return text.left(end);
}

bool CaptionBefore(const QString& a, const QString& b)
{
    // The order ignores case, so "apple" sorts before "Banana".
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
