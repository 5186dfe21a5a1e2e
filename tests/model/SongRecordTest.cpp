/*
 * Tests TSongRecord on every engine in TAllEngines: loading a song row into its fields, setters
 * that each write one column, attribute rows in songData, transactions, and two connections
 * writing at once. The fixture's Store() reaches the database directly, beside the Db() the record
 * uses. Each test therefore seeds rows with raw SQL, drives the record, and reads the columns back
 * through Store(). OldSongTableTest replaces songs with a table whose columns refuse NULL, to
 * check how zeros are written there.
 */
#include "model/SongRecord.h"

#include "model/SongDatabase.h"
#include "platform/core/Errors.h"
#include "platform/core/Timer.h"
#include "support/QtPrinters.h"
#include "support/SongDatabases.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Helpers that seed a song row and read it back through Store() rather than through TSongRecord.
// The record's writes are checked against what the database holds, not against the record's own
// fields.
template <typename T>
class SongRecordTest : public TSongDatabaseFixture<T> {
protected:
    void InsertFullSong(int id)
    {
        // Every column gets a distinct non-zero value, so a setter that writes the wrong column
        // shows up. The dates and the duration go in as text.
        this->Store().Exec(QStringLiteral(
                               "INSERT INTO songs (idx,medium,artist,title,cd,track,rotation,filename,comment,"
                               "created,updated,duration,deleted) VALUES (%1,1,2,'Title',3,4,5,'a/b.mp3','Note',"
                               "'2024-03-05 06:07:08','2024-04-01 10:00:00','123456789012',1)")
                               .arg(id));
    }

    void InsertEmptySong(int id)
    {
        // idx is set and every other listed column is NULL. title and filename are left out of the
        // statement.
        this->Store().Exec(QStringLiteral("INSERT INTO songs (idx,medium,artist,cd,track,rotation,comment,created,"
                                          "updated,duration,deleted) VALUES (%1,NULL,NULL,NULL,NULL,NULL,NULL,"
                                          "NULL,NULL,NULL,NULL)")
                               .arg(id));
    }

    // The song's columns but updated, which the servers set themselves.
    QList<QVariant> Columns(int id)
    {
        // The column order here is the index order used by EachSetterWritesItsOwnColumn. value(0)
        // gives an empty list if the row is missing.
        return this->Store()
            .Rows(QStringLiteral("SELECT medium,artist,title,cd,track,rotation,filename,comment,created,duration,"
                                 "deleted FROM songs WHERE idx=?"),
                  {id})
            .value(0);
    }

    // Counting rows rather than reading a value makes a duplicate left by a replace visible.
    int AttributeRows(int id, const QString& name)
    {
        return this->Store()
            .Value(QStringLiteral("SELECT count(*) FROM songData WHERE songID=? AND attribute=?"), {id, name})
            .toInt();
    }
};

// Each typed test runs once per engine in TAllEngines, named by TEngineNames.
TYPED_TEST_SUITE(SongRecordTest, TAllEngines, TEngineNames);

TYPED_TEST(SongRecordTest, LoadsEveryColumnOfAFullRow)
{
    this->InsertFullSong(7);
    const TSongRecord song(&this->Db(), 7);
    EXPECT_EQ(song.ID, 7);
    EXPECT_EQ(song.Medium, 1);
    EXPECT_EQ(song.Artist, 2);
    EXPECT_EQ(song.Title, "Title");
    EXPECT_EQ(song.CD, 3);
    EXPECT_EQ(song.Track, 4);
    EXPECT_EQ(song.Rotation, 5);
    EXPECT_EQ(song.FileName, "a/b.mp3");
    EXPECT_EQ(song.Comment, "Note");
    // Created and Updated hold the value DateTimeToDays gives for the stored date text, so both
    // must read back as the same instant.
    EXPECT_DOUBLE_EQ(song.Created, DateTimeToDays(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8))));
    EXPECT_DOUBLE_EQ(song.Updated, DateTimeToDays(QDateTime(QDate(2024, 4, 1), QTime(10, 0))));
    // The twelve-digit text needs the 64-bit range of Duration.
    EXPECT_EQ(song.Duration, 123456789012);
    EXPECT_FALSE(song.Deleted);
}

TYPED_TEST(SongRecordTest, LoadsARowOfNullsAsZeroAndEmpty)
{
    // NULL integers must load as 0 and NULL texts as empty strings, not throw.
    this->InsertEmptySong(8);
    const TSongRecord song(&this->Db(), 8);
    EXPECT_EQ(song.ID, 8);
    EXPECT_EQ(song.Medium, 0);
    EXPECT_EQ(song.Artist, 0);
    EXPECT_EQ(song.Title, "");
    EXPECT_EQ(song.CD, 0);
    EXPECT_EQ(song.Track, 0);
    EXPECT_EQ(song.Rotation, 0);
    EXPECT_EQ(song.FileName, "");
    EXPECT_EQ(song.Comment, "");
    EXPECT_EQ(song.Created, 0);
    EXPECT_EQ(song.Updated, 0);
    EXPECT_EQ(song.Duration, 0);
}

TYPED_TEST(SongRecordTest, ReadsTheDurationText)
{
    struct TCase {
        QVariant stored;
        int64_t duration;
        const char* error;
    };
    // A null QString and an empty string both load as 0, and a negative text loads with its sign.
    // Text that is not a whole integer fails the load with a message quoting the stored text.
    const TCase cases[] = {
        {QVariant(QMetaType::fromType<QString>()), 0, nullptr},
        {QStringLiteral(""), 0, nullptr},
        {QStringLiteral("123456789012"), 123456789012, nullptr},
        {QStringLiteral("-5"), -5, nullptr},
        {QStringLiteral("12x"), 0, "'12x' is not a valid integer value"},
    };
    this->InsertEmptySong(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        this->Store().Exec(QStringLiteral("UPDATE songs SET duration=? WHERE idx=1"), {c.stored});
        // The constructor itself must throw here; reaching the next line means the bad text was
        // accepted.
        if (c.error) {
            try {
                TSongRecord song(&this->Db(), 1);
                ADD_FAILURE() << "loaded";
            } catch (const EBrondalo& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        } else {
            EXPECT_EQ(TSongRecord(&this->Db(), 1).Duration, c.duration);
        }
    }
}

// Stations keep numbers in numeric columns of every kind; the drivers hand
// them over as integers, doubles or exact text.
TYPED_TEST(SongRecordTest, ReadsNumbersOfAnyNumericType)
{
    enum TKind { Decimal, Numeric, Double, Real, BigInt };
    struct TCase {
        const char* column;
        TKind kind;
        const char* stored;  // as statement text
        int64_t value;
        bool refused;  // a fraction or a number beyond the field: the conversion error
    };
    // The refused rows are fractions (.50, .5), values beyond int64 (twenty nines, 1e20), and
    // 3000000000 for medium, which duration would hold. Whole-valued NUMERIC text such as
    // 1830000000.00 or -5.00 must load as its integer.
    const TCase cases[] = {
        {"duration", Decimal, "1830000000", 1830000000, false},
        {"duration", Decimal, "10000000", 10000000, false},
        {"duration", Decimal, "9223372036854775807", 9223372036854775807, false},
        {"duration", Decimal, "99999999999999999999", 0, true},
        {"duration", Numeric, "1830000000.00", 1830000000, false},
        {"duration", Numeric, "-5.00", -5, false},
        {"duration", Numeric, "1830000000.50", 0, true},
        {"duration", Double, "1830000000", 1830000000, false},
        {"duration", Double, "10000000", 10000000, false},
        {"duration", Double, "1830000000.5", 0, true},
        {"duration", Double, "1e20", 0, true},
        {"duration", Real, "1830000000", 1830000000, false},
        {"duration", Real, "10000000", 10000000, false},
        {"duration", BigInt, "1830000000", 1830000000, false},
        {"medium", Decimal, "7", 7, false},
        {"medium", Numeric, "-7.00", -7, false},
        {"medium", Numeric, "3000000000.00", 0, true},
        {"medium", Double, "7", 7, false},
        {"medium", Double, "7.5", 0, true},
    };
    // The same kind is spelled per engine: PostgreSQL needs DOUBLE PRECISION, and MariaDB gets an
    // unsigned BIGINT.
    const bool postgres = TypeParam::Kind == TEngine::Postgres;
    const auto typeName = [postgres](TKind kind) -> QString {
        switch (kind) {
        case Decimal:
            return QStringLiteral("DECIMAL(20,0)");
        case Numeric:
            return QStringLiteral("NUMERIC(22,2)");
        case Double:
            return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
        case Real:
            return QStringLiteral("REAL");
        case BigInt:
            return TypeParam::Kind == TEngine::MariaDb ? QStringLiteral("BIGINT UNSIGNED") : QStringLiteral("BIGINT");
        }
        return {};
    };
    static const QRegularExpression conversionError(QStringLiteral("^'(.*)' is not a valid integer value$"));
    this->InsertEmptySong(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.column, typeName(c.kind), c.stored).toStdString());
        const QString column = QLatin1String(c.column);
        // Dropping and re-adding the column changes its SQL type while row 1 stays. The value is
        // then written into the statement text, so the engine itself converts it to that type.
        this->Store().Exec(QStringLiteral("ALTER TABLE songs DROP COLUMN ") + column);
        this->Store().Exec(QStringLiteral("ALTER TABLE songs ADD COLUMN %1 %2").arg(column, typeName(c.kind)));
        this->Store().Exec(QStringLiteral("UPDATE songs SET %1=%2 WHERE idx=1").arg(column, QLatin1String(c.stored)));
        try {
            const TSongRecord song(&this->Db(), 1);
            // Reaching here means the load succeeded, which is right only for cases not marked
            // refused.
            EXPECT_FALSE(c.refused) << "loaded";
            EXPECT_EQ(column == "duration" ? song.Duration : song.Medium, c.value);
        } catch (const EBrondalo& e) {
            // A throw is right only for refused cases, and it must be the conversion error matched
            // below, not some other failure.
            EXPECT_TRUE(c.refused) << e.Message().toStdString();
            // The value in the message is the stored one, however the driver spells it.
            const QRegularExpressionMatch match = conversionError.match(e.Message());
            ASSERT_TRUE(match.hasMatch()) << e.Message().toStdString();
            // Comparing the quoted value and the case text as doubles lets any spelling of the
            // same number pass.
            EXPECT_DOUBLE_EQ(match.captured(1).toDouble(), QString::fromLatin1(c.stored).toDouble());
        }
    }
}

// Id 99 was never inserted, so the constructor must throw with this message.
TYPED_TEST(SongRecordTest, AMissingSongIsRefused)
{
    try {
        TSongRecord song(&this->Db(), 99);
        FAIL() << "loaded";
    } catch (const EBrondalo& e) {
        EXPECT_EQ(e.Message(), "Song 99 is not in the song database.");
    }
}

// Each case starts from a fresh full row, applies one setter, and expects only its own column to
// change, either to the given value or to NULL.
TYPED_TEST(SongRecordTest, EachSetterWritesItsOwnColumn)
{
    struct TCase {
        const char* name;
        std::function<void(TSongRecord&)> set;
        int column;      // in the order of Columns()
        QVariant value;  // a null QVariant: the column must be NULL
    };
    // A default-constructed QVariant is null and marks a column that must read back as NULL.
    const QVariant null;
    // Zero integers, false and an empty comment are written as NULL. An empty or null title and an
    // empty filename are written as empty text. The duration is stored as its decimal text. Column
    // 8 (created) is never set, so it must keep its seeded value in every case.
    const TCase cases[] = {
        {"medium", [](TSongRecord& s) { s.SetMedium(11); }, 0, 11},
        {"medium 0", [](TSongRecord& s) { s.SetMedium(0); }, 0, null},
        {"artist", [](TSongRecord& s) { s.SetArtist(-12); }, 1, -12},
        {"artist 0", [](TSongRecord& s) { s.SetArtist(0); }, 1, null},
        {"title", [](TSongRecord& s) { s.SetTitle("New"); }, 2, "New"},
        {"title empty", [](TSongRecord& s) { s.SetTitle(""); }, 2, ""},
        {"title null", [](TSongRecord& s) { s.SetTitle(QString()); }, 2, ""},
        {"cd", [](TSongRecord& s) { s.SetCD(13); }, 3, 13},
        {"cd 0", [](TSongRecord& s) { s.SetCD(0); }, 3, null},
        {"track", [](TSongRecord& s) { s.SetTrack(14); }, 4, 14},
        {"track 0", [](TSongRecord& s) { s.SetTrack(0); }, 4, null},
        {"rotation", [](TSongRecord& s) { s.SetRotation(15); }, 5, 15},
        {"rotation 0", [](TSongRecord& s) { s.SetRotation(0); }, 5, null},
        {"filename", [](TSongRecord& s) { s.SetFileName("x/y.ogg"); }, 6, "x/y.ogg"},
        {"filename empty", [](TSongRecord& s) { s.SetFileName(""); }, 6, ""},
        {"comment", [](TSongRecord& s) { s.SetComment("Hello"); }, 7, "Hello"},
        {"comment empty", [](TSongRecord& s) { s.SetComment(""); }, 7, null},
        {"duration", [](TSongRecord& s) { s.SetDuration(9876543210123); }, 9, "9876543210123"},
        {"duration 0", [](TSongRecord& s) { s.SetDuration(0); }, 9, null},
        {"deleted", [](TSongRecord& s) { s.SetDeleted(true); }, 10, 1},
        {"deleted false", [](TSongRecord& s) { s.SetDeleted(false); }, 10, null},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting and reinserting keeps each case independent of the setters run before it.
        this->Store().Exec(QStringLiteral("DELETE FROM songs"));
        this->InsertFullSong(3);
        // The row is read before the record is loaded; only the column set by this case is then
        // swapped for its expected value.
        QList<QVariant> expected = this->Columns(3);
        TSongRecord song(&this->Db(), 3);
        c.set(song);
        expected[c.column] = c.value;
        const QList<QVariant> written = this->Columns(3);
        ASSERT_EQ(written.size(), expected.size());
        for (int i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            // Null-ness is compared on its own because a NULL and an empty text both convert to an
            // empty string.
            EXPECT_EQ(written[i].isNull(), expected[i].isNull());
            if (!expected[i].isNull()) {
                EXPECT_EQ(written[i].toString(), expected[i].toString());
            }
        }
    }
}

// Texts with quotes, backslashes, placeholder-like markers, percent signs, non-ASCII letters and a
// four-byte UTF-8 character must come back unchanged. Each text also serves as an attribute name.
TYPED_TEST(SongRecordTest, StoresTextsExactly)
{
    const QString texts[] = {
        QStringLiteral("It's \"quoted\""),
        QStringLiteral("back\\slash \\' \\\\"),
        QStringLiteral("what? ?"),
        QStringLiteral(":name :1 @x $1"),
        QStringLiteral("%s %d %%"),
        QStringLiteral("Ä ö ß"),
        QString::fromUtf8("\xF0\x9F\x8E\xB5 emoji"),
        QStringLiteral("'; DROP TABLE songs; --"),
    };
    this->InsertEmptySong(4);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        TSongRecord song(&this->Db(), 4);
        song.SetTitle(text);
        song.SetFileName(text);
        song.SetComment(text);
        song.SetAttribute(text, text);
        // A fresh record reads the database, so the check does not rest on the fields the setters
        // changed in song.
        const TSongRecord loaded(&this->Db(), 4);
        EXPECT_EQ(loaded.Title, text);
        EXPECT_EQ(loaded.FileName, text);
        EXPECT_EQ(loaded.Comment, text);
        EXPECT_EQ(loaded.GetAttribute(text), text);
        // The raw select checks the stored title itself, independent of how TSongRecord reads it.
        EXPECT_EQ(this->Store().Value(QStringLiteral("SELECT title FROM songs WHERE idx=4")).toString(), text);
    }
}

// Setting an existing attribute replaces its row rather than adding a second one. Setting it to
// empty removes the row, and other attributes are untouched.
TYPED_TEST(SongRecordTest, SetsReplacesAndRemovesAnAttribute)
{
    this->InsertEmptySong(5);
    TSongRecord song(&this->Db(), 5);
    EXPECT_EQ(song.GetAttribute("ENDTYPE"), "");
    song.SetAttribute("ENDTYPE", "fade");
    song.SetAttribute("CUE", "100");
    EXPECT_EQ(song.GetAttribute("ENDTYPE"), "fade");
    song.SetAttribute("ENDTYPE", "stop");
    EXPECT_EQ(song.GetAttribute("ENDTYPE"), "stop");
    EXPECT_EQ(this->AttributeRows(5, "ENDTYPE"), 1);
    song.SetAttribute("ENDTYPE", "");
    EXPECT_EQ(song.GetAttribute("ENDTYPE"), "");
    EXPECT_EQ(this->AttributeRows(5, "ENDTYPE"), 0);
    EXPECT_EQ(song.GetAttribute("CUE"), "100");
}

TYPED_TEST(SongRecordTest, ARefusedAttributeKeepsTheOldValue)
{
    this->InsertEmptySong(6);
    TSongRecord song(&this->Db(), 6);
    song.SetAttribute("CUE", "100");
    // A 65-character value throws. Afterwards the old value and exactly one row remain, so a
    // refused replace loses nothing.
    EXPECT_THROW(song.SetAttribute("CUE", QString(65, u'9')), EBrondalo);
    EXPECT_EQ(song.GetAttribute("CUE"), "100");
    EXPECT_EQ(this->AttributeRows(6, "CUE"), 1);
}

// The three writes share one Transaction. The third throws, and the first two must be rolled back
// with it. The second transaction then shows that the same record object still writes normally.
TYPED_TEST(SongRecordTest, AFailedTransactionKeepsNoneOfItsWrites)
{
    this->InsertFullSong(9);
    TSongRecord song(&this->Db(), 9);
    EXPECT_THROW(this->Db().Transaction([&] {
        song.SetTitle("Changed");
        song.SetMedium(42);
        song.SetAttribute("CUE", QString(65, u'9'));
    }),
                 EBrondalo);
    // Loading anew reads what was committed, not the fields that song's setters may already have
    // changed.
    const TSongRecord loaded(&this->Db(), 9);
    EXPECT_EQ(loaded.Title, "Title");
    EXPECT_EQ(loaded.Medium, 1);
    EXPECT_EQ(loaded.GetAttribute("CUE"), "");

    this->Db().Transaction([&] {
        song.SetTitle("Kept");
        song.SetAttribute("CUE", "5");
    });
    EXPECT_EQ(TSongRecord(&this->Db(), 9).Title, "Kept");
    EXPECT_EQ(song.GetAttribute("CUE"), "5");
}

// Another program removed the song after it was loaded: its attributes are
// neither replaced nor removed.
TYPED_TEST(SongRecordTest, AttributesOfASongRemovedMeanwhileAreRefused)
{
    // After the raw delete, both a replacement and a removal (a null QString) must throw the
    // missing-song error. The orphaned attribute row must stay as it was.
    this->InsertEmptySong(11);
    TSongRecord song(&this->Db(), 11);
    song.SetAttribute("CUE", "100");
    this->Store().Exec(QStringLiteral("DELETE FROM songs WHERE idx=11"));
    for (const QString& value : {QStringLiteral("200"), QString()}) {
        SCOPED_TRACE(value.toStdString());
        try {
            song.SetAttribute("CUE", value);
            ADD_FAILURE() << "written";
        } catch (const EBrondalo& e) {
            EXPECT_EQ(e.Message(), "Song 11 is not in the song database.");
        }
        EXPECT_EQ(this->Store().Value(QStringLiteral("SELECT value FROM songData WHERE songID=11")).toString(), "100");
        EXPECT_EQ(this->AttributeRows(11, "CUE"), 1);
    }
}

// Two studios sharing one database replace the same attribute of one song at
// the same moment, round after round: one row stays, holding one of the two
// values, and neither call fails. Stations type the table from the song
// database's description, without a key; the tests' own has a unique one.
TYPED_TEST(SongRecordTest, TwoConnectionsReplacingOneAttributeAtOnceLeaveOneRow)
{
    // Rounds run in lockstep. The main thread empties songData and releases both studio threads to
    // set CUE at once. After the second barrier it checks that exactly one row remains, holding
    // one of the two values written in that round.
    struct TCase {
        const char* name;
        const char* table;  // nullptr: the tests' own
        int rounds;
    };
    const TCase cases[] = {
        {"with a unique key", nullptr, 50},
        {"without a key",
         "CREATE TABLE songData (songID INTEGER NOT NULL, attribute VARCHAR(32) NOT NULL, value VARCHAR(64))", 200},
    };
    this->InsertEmptySong(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.table) {
            this->Store().Exec(QStringLiteral("DROP TABLE songData"));
            this->Store().Exec(QString::fromLatin1(c.table));
        }
        // Three parties: the two studios and the main thread. Every round passes the barrier
        // twice, once to start the writes and once to mark them done.
        std::barrier<> step(3);
        std::mutex lock;
        QStringList failures;
        // Both studio threads append to one list, so the mutex guards it.
        const auto fail = [&](const QString& message) {
            const std::lock_guard guard(lock);
            failures.append(message);
        };
        const auto studio = [&](int number) {
            // Each studio has its own TSongDatabase configured like the fixture's, so the writes
            // race across two connections rather than within one.
            TSongDatabase db;
            std::unique_ptr<TSongRecord> song;
            try {
                this->Store().Configure(db);
                db.Connect();
                song = std::make_unique<TSongRecord>(&db, 1);
            } catch (const EBrondalo& e) {
                fail(e.Message());
            }
            for (int round = 0; round < c.rounds; ++round) {
                step.arrive_and_wait();
                try {
                    // Studio 1 writes 1000+round and studio 2 writes 2000+round; round 7 writes
                    // 1007 and 2007.
                    if (song) song->SetAttribute(QStringLiteral("CUE"), QString::number(number * 1000 + round));
                } catch (const EBrondalo& e) {
                    fail(QStringLiteral("round %1: %2").arg(round).arg(e.Message()));
                }
                step.arrive_and_wait();
            }
        };
        std::thread first(studio, 1);
        std::thread second(studio, 2);
        QStringList wrong;
        for (int round = 0; round < c.rounds; ++round) {
            // Emptying first makes each round start with no CUE row, before either studio is
            // released.
            this->Store().Exec(QStringLiteral("DELETE FROM songData"));
            step.arrive_and_wait();
            step.arrive_and_wait();
            const QList<QList<QVariant>> rows =
                this->Store().Rows(QStringLiteral("SELECT value FROM songData WHERE songID=1 AND attribute='CUE'"));
            const QStringList allowed = {QString::number(1000 + round), QString::number(2000 + round)};
            // Zero rows, two rows, or a value from another round all count as a wrong round.
            if (rows.size() != 1 || !allowed.contains(rows[0][0].toString()))
                wrong.append(QStringLiteral("round %1: %2 rows").arg(round).arg(rows.size()));
        }
        // Both threads finish their last round at the barrier, so joining here cannot block.
        first.join();
        second.join();
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " rounds, first " << wrong.value(0).toStdString();
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures, first " << failures.value(0).toStdString();
    }
}

// GetArtistName looks up the artists table by the record's Artist, and Artist 0 gives an empty
// name.
TYPED_TEST(SongRecordTest, ReadsTheArtistName)
{
    this->InsertEmptySong(10);
    this->Store().Exec(QStringLiteral("INSERT INTO artists (idx,name) VALUES (5,'The Band')"));
    TSongRecord song(&this->Db(), 10);
    EXPECT_EQ(song.GetArtistName(), "");
    song.SetArtist(5);
    EXPECT_EQ(song.GetArtistName(), "The Band");

    // Without an artist no statement runs, so even a missing table is fine.
    this->Store().Exec(QStringLiteral("DROP TABLE artists"));
    // With an artist set, the lookup runs and the dropped table makes it throw.
    EXPECT_THROW(song.GetArtistName(), EBrondalo);
    song.SetArtist(0);
    EXPECT_EQ(song.GetArtistName(), "");
}

// Old tables, on every engine and on a non-strict MariaDB: columns that are
// NOT NULL, with 0 or nothing as their default.
template <typename T>
class OldSongTableTest : public TSongDatabaseFixture<T> {
protected:
    // Recreates songs with NOT NULL columns and date columns typed per engine, then seeds rows 1
    // and 2 with non-zero values.
    void SetUp() override
    {
        TSongDatabaseFixture<T>::SetUp();
        // A skipped engine has no database to alter.
        if (this->IsSkipped()) return;
        const char* const dateType = T::Kind == TEngine::MariaDb    ? "DATETIME"
                                     : T::Kind == TEngine::Postgres ? "TIMESTAMP"
                                                                    : "TEXT";
        this->Store().Exec(QStringLiteral("DROP TABLE songs"));
        this->Store().Exec(
            QStringLiteral("CREATE TABLE songs (idx INTEGER NOT NULL PRIMARY KEY, medium INTEGER NOT NULL DEFAULT 0,"
                           " artist INTEGER NOT NULL DEFAULT 0, title VARCHAR(255) NOT NULL DEFAULT '',"
                           " cd INTEGER NOT NULL DEFAULT 0, track INTEGER NOT NULL DEFAULT 0,"
                           " rotation SMALLINT NOT NULL DEFAULT 0, filename VARCHAR(255) NOT NULL DEFAULT '',"
                           " comment TEXT NOT NULL, created %1 NULL, updated %1 NULL,"
                           " duration BIGINT NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0)")
                .arg(QLatin1String(dateType)));
        // Row 1 is written by the record. Row 2 is only a scratch row for seeing what the server
        // stores for a NULL.
        for (const int id : {1, 2})
            this->Store().Exec(QStringLiteral("INSERT INTO songs (idx,medium,artist,title,cd,track,rotation,filename,"
                                              "comment,duration,deleted) VALUES (?,1,2,'Title',3,4,5,'a.mp3','Note',"
                                              "6,1)"),
                               {id});
    }

    // Reading through toString compares integer zeros and empty texts as text, across engines.
    QString Stored(const char* column, int id)
    {
        return this->Store()
            .Value(QStringLiteral("SELECT %1 FROM songs WHERE idx=?").arg(QLatin1String(column)), {id})
            .toString();
    }
};

using TOldTableEngines = ::testing::Types<TSqliteEngine, TMariaDbEngine, TPostgresEngine, TLaxMariaDbEngine>;
TYPED_TEST_SUITE(OldSongTableTest, TOldTableEngines, TEngineNames);

// The zero, written as NULL, is stored as the column's zero where the column
// refuses NULL: what the non-strict server stores itself for a NULL, which
// reads back as the NULL would.
TYPED_TEST(OldSongTableTest, AColumnThatRefusesNullGetsTheZero)
{
    struct TCase {
        const char* column;
        std::function<void(TSongRecord&)> set;
        const char* zero;
    };
    const TCase cases[] = {
        {"medium", [](TSongRecord& s) { s.SetMedium(0); }, "0"},
        {"artist", [](TSongRecord& s) { s.SetArtist(0); }, "0"},
        {"cd", [](TSongRecord& s) { s.SetCD(0); }, "0"},
        {"track", [](TSongRecord& s) { s.SetTrack(0); }, "0"},
        {"rotation", [](TSongRecord& s) { s.SetRotation(0); }, "0"},
        {"duration", [](TSongRecord& s) { s.SetDuration(0); }, "0"},
        {"deleted", [](TSongRecord& s) { s.SetDeleted(false); }, "0"},
        {"comment", [](TSongRecord& s) { s.SetComment(""); }, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.column);
        QString expected = QLatin1String(c.zero);
        // For engines whose Server is TServer::Second, writing NULL to row 2 directly shows what
        // that server stores in its place. That must be the zero, and the record's write to row 1
        // must match it.
        if (TypeParam::Server == TServer::Second) {
            // The server in its own mode, on the test's connection.
            this->Store().Exec(QStringLiteral("UPDATE songs SET %1=NULL WHERE idx=2").arg(QLatin1String(c.column)));
            expected = this->Stored(c.column, 2);
            EXPECT_EQ(expected, QLatin1String(c.zero));
        }
        TSongRecord song(&this->Db(), 1);
        c.set(song);
        EXPECT_EQ(this->Stored(c.column, 1), expected);
    }
    // The final load sees every zero written, while the title, never set, still holds its seeded
    // value.
    const TSongRecord loaded(&this->Db(), 1);
    EXPECT_EQ(loaded.Medium, 0);
    EXPECT_EQ(loaded.Artist, 0);
    EXPECT_EQ(loaded.CD, 0);
    EXPECT_EQ(loaded.Track, 0);
    EXPECT_EQ(loaded.Rotation, 0);
    EXPECT_EQ(loaded.Duration, 0);
    EXPECT_EQ(loaded.Comment, "");
    EXPECT_EQ(loaded.Title, "Title");
}

// Inside a transaction too: PostgreSQL would end it at the refused NULL.
TYPED_TEST(OldSongTableTest, TheZeroIsStoredInsideATransaction)
{
    // The zeros written into NOT NULL columns fall between two title writes. The last title must
    // be stored, so the transaction has to survive those writes.
    TSongRecord song(&this->Db(), 1);
    this->Db().Transaction([&] {
        song.SetTitle("Before");
        song.SetDeleted(false);
        song.SetComment("");
        song.SetTitle("After");
    });
    EXPECT_EQ(this->Stored("title", 1), "After");
    EXPECT_EQ(this->Stored("deleted", 1), "0");
    EXPECT_EQ(this->Stored("comment", 1), "");
}

// A value the column cannot hold as it is is refused as before, and the old
// value stays; SQLite holds any of them.
TYPED_TEST(OldSongTableTest, AValueThatWouldChangeIsStillRefused)
{
    const bool mariaDb = TypeParam::Kind == TEngine::MariaDb;
    struct TCase {
        const char* column;
        std::function<void(TSongRecord&)> set;
        const char* mariaDbError;
        const char* postgresError;
    };
    // rotation is SMALLINT and title VARCHAR(255), so 100000 and 256 characters do not fit. Each
    // server's error is matched by a fragment of its message.
    const TCase cases[] = {
        {"rotation", [](TSongRecord& s) { s.SetRotation(100000); }, "Out of range value for column 'rotation'",
         "smallint out of range"},
        {"title", [](TSongRecord& s) { s.SetTitle(QString(256, u'x')); }, "Data too long for column 'title'",
         "value too long for type character varying(255)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.column);
        const QString before = this->Stored(c.column, 1);
        TSongRecord song(&this->Db(), 1);
        QString error;
        try {
            c.set(song);
        } catch (const EBrondalo& e) {
            error = e.Message();
        }
        // SQLite stores both values as given, so there it only must not throw.
        if (TypeParam::Kind == TEngine::Sqlite) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_TRUE(error.contains(QLatin1String(mariaDb ? c.mariaDbError : c.postgresError))) << error.toStdString();
        // On the servers the refused write leaves the previous value in place.
        EXPECT_EQ(this->Stored(c.column, 1), before);
    }
}

}  // namespace
