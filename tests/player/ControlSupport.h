#pragma once

#include "model/FilePlaylistItem.h"
#include "player/PlaybackControl.h"
#include "player/PlayerSupport.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The fake interface, refusing the files named in FailingFiles (by their
// base name) on every device.
class TFailingFilesInterface : public TFakeSourceInterface {
public:
    TBrondaloSourcePtr CreateSource(const TOutputDevice& device, const QString& location) const override
    {
        if (FailingFiles.contains(QFileInfo(location).baseName())) throw EBrondalo(QStringLiteral("unreadable"));
        return TFakeSourceInterface::CreateSource(device, location);
    }

    QSet<QString> FailingFiles;
};

// A controller with players on the fake interface, player i on device
// "P<i>", and entries named by one letter ("A" is /music/A.wav titled A).
struct TControlRig {
    explicit TControlRig(int count)
    {
        control.SetPlayerCount(count);
        for (int i = 0; i < count; ++i) {
            players.push_back(std::make_unique<TPlayerControl>(nullptr, timers, clock, dialogs));
            players.back()->SetOutputDevice(FakeDevice(QStringLiteral("P%1").arg(i)));
            control.SetPlayer(i, players.back().get());
        }
    }

    static std::shared_ptr<TFilePlaylistItem> Entry(const QString& name)
    {
        std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
        item->SetFileName(QStringLiteral("/music/%1.wav").arg(name));
        item->SetTitle(name);
        return item;
    }

    void Add(const QString& names)
    {
        for (const QChar name : names) control.Playlist().Add(Entry(name));
    }

    // The entry titled name in the playlist.
    std::shared_ptr<IPlaylistItem> Named(const QString& name) const
    {
        for (int i = 0; i < control.Playlist().GetCount(); ++i)
            if (control.Playlist().GetItem(i)->GetTitle() == name) return control.Playlist().GetItem(i);
        ADD_FAILURE() << "no entry " << name.toStdString();
        return nullptr;
    }

    TFakeSource* Source(int player) const { return fake.Last(QStringLiteral("P%1").arg(player)); }
    void Fade(int player) const { Source(player)->FireFadePoint(); }
    void End(int player) const { Source(player)->FireEnd(); }
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    static QString StateName(TPlayerState state)
    {
        static const char* const Names[] = {"empty", "loaded", "playing", "fading", "eof",
                                            "pfl",   "locked", "error",   "paused"};
        return QLatin1String(Names[state]);
    }

    // "A:playing -:empty | A B": each player's entry and state, then the
    // playlist.
    QString Snapshot() const
    {
        QStringList parts;
        for (const std::unique_ptr<TPlayerControl>& player : players)
            parts << (player->Item() ? player->Item()->GetTitle() : QStringLiteral("-")) + QLatin1Char(':') +
                         StateName(player->State());
        parts << QStringLiteral("|");
        for (int i = 0; i < control.Playlist().GetCount(); ++i) parts << control.Playlist().GetItem(i)->GetTitle();
        return parts.join(QLatin1Char(' '));
    }

    // The fill and the drops keep an entry in one player at most.
    void ExpectNoItemTwice() const
    {
        for (std::size_t i = 0; i < players.size(); ++i)
            for (std::size_t j = i + 1; j < players.size(); ++j)
                EXPECT_TRUE(!players[i]->Item() || players[i]->Item() != players[j]->Item())
                    << "players " << i << " and " << j << " hold one item";
    }

    TFailingFilesInterface fake;
    TAudioRegistryScope registry{{&fake}};
    TManualTimerFactory timers;
    TManualClock clock;
    TFakeDialogs dialogs;
    std::vector<std::unique_ptr<TPlayerControl>> players;
    TPlaybackControl control{nullptr, dialogs};
};
