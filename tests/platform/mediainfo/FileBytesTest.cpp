#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes that differ at every offset a piece could start at.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(FileBytes, PiecesAnywhereEqualTheFile)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("a.mp3"));
    constexpr qsizetype Size = 700 * 1024 + 17;
    const QByteArray content = Pattern(Size);
    WriteFileBytes(path, content);
    TFileBytes bytes(path);
    ASSERT_EQ(bytes.Size(), Size);
    // In the order a header reader goes: the tail, the head, across the end
    // of the head (64 KiB, which starts a window of 256 KiB there), back to
    // the head, across the end of that window, more than a window at once,
    // the head again, the tail, everything.
    constexpr qsizetype WindowEnd = 64 * 1024 - 2 + 256 * 1024;
    const struct {
        qsizetype Offset;
        qsizetype Length;
    } pieces[] = {{Size - 128, 128},  {0, 10},           {64 * 1024 - 2, 4}, {10, 4},   {WindowEnd - 2, 4},
                  {400 * 1024, 300000}, {5, 64 * 1024 - 5}, {Size - 32, 32},    {0, Size}, {Size, 0}};
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.Offset);
        const unsigned char* data = bytes.Get(piece.Offset, piece.Length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), piece.Length), content.mid(piece.Offset, piece.Length));
    }
    EXPECT_EQ(bytes.Get(Size - 3, 4), nullptr);
    EXPECT_EQ(bytes.Get(Size + 1, 0), nullptr);
    EXPECT_EQ(bytes.Get(-1, 2), nullptr);
}

TEST(FileBytes, AFileCutWhileReadRaises)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("a.mp3"));
    WriteFileBytes(path, Pattern(200 * 1024));
    TFileBytes bytes(path);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 100 * 1024), 0);
    EXPECT_THROW(bytes.Get(150 * 1024, 4), EBrondalo);
}

TEST(FileBytes, OnlyRegularFilesOpen)
{
    TTempDir dir;
    const QString fifo = dir.File(QStringLiteral("fifo.mp3"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = dir.File(QStringLiteral("missing.mp3"));
    for (const QString& path : {fifo, dir.Path(), missing}) {
        SCOPED_TRACE(path.toStdString());
        try {
            TFileBytes bytes(path);
            ADD_FAILURE() << "opened";
        } catch (const EBrondalo& error) {
            EXPECT_TRUE(error.Message().startsWith(path + QStringLiteral(": "))) << error.Message().toStdString();
        }
    }
}
