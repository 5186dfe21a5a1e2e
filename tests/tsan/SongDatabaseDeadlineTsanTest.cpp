#include "model/SongDatabaseDeadline.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// A connected pair of sockets: Link is the driver's end, Peer the server's.
struct TSocketPair {
    TSocketPair()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        Link = ends[0];
        Peer = ends[1];
    }
    ~TSocketPair()
    {
        if (Link >= 0) close(Link);
        close(Peer);
    }
    TSocketPair(const TSocketPair&) = delete;
    TSocketPair& operator=(const TSocketPair&) = delete;

    // Whether the peer reads the end of the stream (the link was shut down)
    // rather than nothing yet.
    bool PeerSeesEnd() const
    {
        char byte;
        return recv(Peer, &byte, 1, MSG_DONTWAIT) == 0;
    }
    // Waits until the link is shut down.
    void AwaitShutdown() const
    {
        pollfd peer{Peer, POLLIN, 0};
        while (poll(&peer, 1, -1) < 0) {
        }
    }

    int Link = -1;
    int Peer = -1;
};

// Disarm, racing the watcher, tells the truth about the socket, and the
// watcher never touches a socket after Disarm.
TEST(SongDatabaseDeadlineTsan, DisarmRacingTheDeadlineTellsWhetherTheSocketWasShut)
{
    TSongDatabaseDeadline deadline;
    for (int round = 0; round < 2000; ++round) {
        TSocketPair pair;
        ASSERT_TRUE(deadline.Arm(pair.Link, milliseconds(round % 2)));
        const bool shut = deadline.Disarm();
        ASSERT_EQ(pair.PeerSeesEnd(), shut) << "round " << round;
        // A later watch must not reach the socket of an ended one.
        TSocketPair next;
        ASSERT_TRUE(deadline.Arm(next.Link, hours(1)));
        ASSERT_FALSE(deadline.Disarm());
        ASSERT_EQ(pair.PeerSeesEnd(), shut) << "round " << round;
    }
}

TEST(SongDatabaseDeadlineTsan, APassedDeadlineShutsTheSocketAndAnOpenOneDoesNot)
{
    TSongDatabaseDeadline deadline;
    for (int round = 0; round < 200; ++round) {
        TSocketPair passed;
        ASSERT_TRUE(deadline.Arm(passed.Link, milliseconds(0)));
        passed.AwaitShutdown();
        ASSERT_TRUE(deadline.Disarm());

        TSocketPair open;
        ASSERT_TRUE(deadline.Arm(open.Link, hours(1)));
        ASSERT_FALSE(deadline.Disarm());
        ASSERT_FALSE(open.PeerSeesEnd());
    }
}

// A watch armed while the watcher still sleeps toward the deadline of an
// ended one, which it is not woken for, is kept all the same.
TEST(SongDatabaseDeadlineTsan, AWatchArmedWhileTheWatcherSleepsTowardAnEarlierDeadlineFires)
{
    TSongDatabaseDeadline deadline;
    for (int round = 0; round < 50; ++round) {
        TSocketPair ended;
        ASSERT_TRUE(deadline.Arm(ended.Link, milliseconds(20)));
        deadline.Disarm();
        TSocketPair later;
        ASSERT_TRUE(deadline.Arm(later.Link, milliseconds(40)));
        later.AwaitShutdown();
        ASSERT_TRUE(deadline.Disarm());
    }
}

// The driver may close its descriptor during the exchange, and the system
// hand the number to a new socket: the deadline shuts the old link down, not
// the new one.
TEST(SongDatabaseDeadlineTsan, ADescriptorClosedMeanwhileIsNotTheOneShut)
{
    TSongDatabaseDeadline deadline;
    for (int round = 0; round < 200; ++round) {
        TSocketPair old;
        ASSERT_TRUE(deadline.Arm(old.Link, milliseconds(1)));
        close(old.Link);
        old.Link = -1;
        TSocketPair reused;
        old.AwaitShutdown();
        ASSERT_TRUE(deadline.Disarm());
        ASSERT_FALSE(reused.PeerSeesEnd());
        ASSERT_EQ(send(reused.Link, "x", 1, MSG_NOSIGNAL), 1);
    }
}

TEST(SongDatabaseDeadlineTsan, NoOpenDescriptorIsNotWatched)
{
    TSongDatabaseDeadline deadline;
    EXPECT_FALSE(deadline.Arm(-1, milliseconds(0)));
    EXPECT_FALSE(deadline.Disarm());
}

}  // namespace
