/*
 * Checks TMoCatalogue, a reader of gettext .mo catalogues, against catalogues that BuildMo lays
 * out in memory from lists of original and translation pairs, in both byte orders. Each test loads
 * bytes through LoadFromBytes or a path through LoadFromFile, then asks Find, which returns a null
 * QString for any id it holds no translation for. The refusal tests also check that a failed load
 * leaves Count at zero and empties what an earlier successful load had filled.
 */
#include "platform/i18n/MoCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// One pair as stored in a catalogue; an empty Original carries the header, and NUL bytes inside
// either side separate plural forms.
struct TMoEntry {
    QByteArray Original;
    QByteArray Translation;
};

// Header naming UTF-8, used by GermanEntries unless a test passes another one.
const QByteArray Utf8Header = QByteArrayLiteral("Content-Type: text/plain; charset=UTF-8\n");

// Writes value as four bytes at offset into bytes, which must already be long enough; 0x01020304
// lands as 01 02 03 04 big-endian and as 04 03 02 01 little-endian.
void PutWord(QByteArray& bytes, qsizetype offset, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        bytes[offset + i] = char((value >> shift) & 0xff);
    }
}

// A catalogue laid out as msgfmt does: header, the two tables, then the
// NUL-terminated strings (originals first); no hash table.
QByteArray BuildMo(const std::vector<TMoEntry>& entries, bool bigEndian, uint32_t revision = 0)
{
    // With the six German entries the originals table starts at 28, the translations table at 28 +
    // 8 × 6 = 76, and the strings at 28 + 16 × 6 = 124.
    const auto count = uint32_t(entries.size());
    const uint32_t originals = 28;
    const uint32_t translations = originals + 8 * count;
    // Zero-filled room for the seven header words and both tables; every string is appended after
    // it.
    QByteArray bytes(28 + 16 * qsizetype(count), '\0');
    PutWord(bytes, 0, 0x950412deu, bigEndian);
    PutWord(bytes, 4, revision, bigEndian);
    PutWord(bytes, 8, count, bigEndian);
    PutWord(bytes, 12, originals, bigEndian);
    PutWord(bytes, 16, translations, bigEndian);
    // Words 20 and 24 give the hash table's size and offset; a size of 0 means there is none, and
    // the offset points at the end of the tables.
    PutWord(bytes, 20, 0, bigEndian);
    PutWord(bytes, 24, uint32_t(bytes.size()), bigEndian);
    // Records the text's length without its NUL and, as its offset, the current size, which is
    // where the text is about to be appended.
    const auto append = [&bytes, bigEndian](uint32_t table, uint32_t index, const QByteArray& text) {
        PutWord(bytes, table + 8 * index, uint32_t(text.size()), bigEndian);
        PutWord(bytes, table + 8 * index + 4, uint32_t(bytes.size()), bigEndian);
        bytes += text;
        bytes += '\0';
    };
    // All originals come before any translation, so the file's last byte is the NUL after the last
    // translation.
    for (uint32_t i = 0; i < count; ++i) append(originals, i, entries[i].Original);
    for (uint32_t i = 0; i < count; ++i) append(translations, i, entries[i].Translation);
    return bytes;
}

// The entries cover the header, a plain pair, a UTF-8 translation, a plural pair with forms split
// by NUL, an id with a context joined by byte 0x04, and an empty translation.
std::vector<TMoEntry> GermanEntries(const QByteArray& header = Utf8Header)
{
    return {
        {QByteArray(), header},
        {QByteArrayLiteral("Cancel"), QByteArrayLiteral("Abbrechen")},
        {QByteArrayLiteral("Default Device"), QByteArrayLiteral("Standardger\xc3\xa4t")},
        {QByteArray("file\0files", 10), QByteArray("Datei\0Dateien", 13)},
        {QByteArrayLiteral("menu\x04Open"), QByteArrayLiteral("Kontext")},
        {QByteArrayLiteral("Untranslated"), QByteArray()},
    };
}

TEST(GettextMoCatalogue, ReadsBothByteOrders)
{
    // The same entries in both byte orders must give the same answers.
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TMoCatalogue catalogue;
        ASSERT_TRUE(catalogue.LoadFromBytes(BuildMo(GermanEntries(), bigEndian)));
        EXPECT_EQ(catalogue.Find("Cancel"), QStringLiteral("Abbrechen"));
        EXPECT_EQ(catalogue.Find("Default Device"), QStringLiteral("Standardgerät"));
        // A plural entry answers its singular with the first form.
        EXPECT_EQ(catalogue.Find("file"), QStringLiteral("Datei"));
        // Only the singular id is a key; the plural id stored in the same original finds nothing.
        EXPECT_TRUE(catalogue.Find("files").isNull());
        // Context entries, empty translations and the header are no answers.
        EXPECT_TRUE(catalogue.Find("Open").isNull());
        EXPECT_TRUE(catalogue.Find("menu\x04Open").isNull());
        EXPECT_TRUE(catalogue.Find("Untranslated").isNull());
        // The empty id holds the header, which is never returned as a translation.
        EXPECT_TRUE(catalogue.Find("").isNull());
        EXPECT_TRUE(catalogue.Find("Save").isNull());
    }
}

TEST(GettextMoCatalogue, DecodesTheHeadersCharset)
{
    struct TCase {
        const char* Header;
        QByteArray Original;
        QByteArray Translation;
        QByteArray Lookup;
        QString Expected;
    };
    const TCase cases[] = {
        {"Content-Type: text/plain; charset=ISO-8859-1\n", "Device", "Ger\xe4t", "Device", QStringLiteral("Gerät")},
        {"Content-Type: text/plain; charset=KOI8-R\n", "Device", "\xd5\xd3\xd4\xd2\xcf\xca\xd3\xd4\xd7\xcf", "Device",
         QStringLiteral("устройство")},
        // The header may spell the field in any case and end the value with
        // a parameter; no Content-Type at all means UTF-8.
        {"content-type: text/plain; CHARSET=windows-1252; format=flowed\n", "Price", "\x80 5", "Price",
         QStringLiteral("€ 5")},
        {"Language: de\n", "Device", "Ger\xc3\xa4t", "Device", QStringLiteral("Gerät")},
        // Ids are in the catalogue's charset too, lookups come in UTF-8.
        {"Content-Type: text/plain; charset=ISO-8859-1\n", "Caf\xe9", "Kaffee", "Caf\xc3\xa9", QStringLiteral("Kaffee")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header);
        TMoCatalogue catalogue;
        // Each catalogue holds the case's header and one pair, little-endian.
        ASSERT_TRUE(catalogue.LoadFromBytes(BuildMo({{QByteArray(), c.Header}, {c.Original, c.Translation}}, false)));
        EXPECT_EQ(catalogue.Find(c.Lookup), c.Expected);
    }
}

TEST(GettextMoCatalogue, RefusesEveryTruncation)
{
    const QByteArray whole = BuildMo(GermanEntries(), false);
    // Every prefix from empty up to one byte short, which cuts the header, the tables, the strings
    // and at last only the final NUL.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        TMoCatalogue catalogue;
        EXPECT_FALSE(catalogue.LoadFromBytes(whole.left(size))) << size;
        EXPECT_EQ(catalogue.Count(), 0) << size;
    }
}

TEST(GettextMoCatalogue, RefusesInconsistentCatalogues)
{
    const QByteArray good = BuildMo(GermanEntries(), false);
    const auto count = uint32_t(GermanEntries().size());
    // Offset of the translations table: 28 + 8 × 6 = 76.
    const qsizetype translations = 28 + 8 * count;
    struct TCase {
        const char* Name;
        std::function<void(QByteArray&)> Corrupt;
    };
    const TCase cases[] = {
        {"not a catalogue", [](QByteArray& b) { PutWord(b, 0, 0x12345678u, false); }},
        {"unknown major revision", [](QByteArray& b) { PutWord(b, 4, 0x00020000u, false); }},
        {"count beyond the file", [](QByteArray& b) { PutWord(b, 8, 0xffffffffu, false); }},
        {"originals table beyond the file", [](QByteArray& b) { PutWord(b, 12, 0xfffffff0u, false); }},
        {"translations table cut by the end",
         [](QByteArray& b) { PutWord(b, 16, uint32_t(b.size() - 4), false); }},
        {"string past the end", [](QByteArray& b) { PutWord(b, 28 + 8, uint32_t(b.size()), false); }},
        {"offset wrapping around 32 bits",
         [translations](QByteArray& b) {
             // The second translation gets length 16 at offset 0xfffffff8; added in 32 bits they
             // wrap to 8, which would seem to end inside the file.
             PutWord(b, translations + 8, 0x10u, false);
             PutWord(b, translations + 8 + 4, 0xfffffff8u, false);
         }},
        {"string without its NUL", [](QByteArray& b) { b[b.size() - 1] = 'x'; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = good;
        c.Corrupt(bytes);
        TMoCatalogue catalogue;
        // Loading the good bytes first shows that a failed load clears earlier content, not merely
        // that it adds none.
        ASSERT_TRUE(catalogue.LoadFromBytes(good));
        EXPECT_FALSE(catalogue.LoadFromBytes(bytes));
        EXPECT_EQ(catalogue.Count(), 0);
        EXPECT_TRUE(catalogue.Find("Cancel").isNull());
    }
}

TEST(GettextMoCatalogue, RefusesAnUnknownCharset)
{
    // Guessing a charset would show garbled texts; English is better.
    TMoCatalogue catalogue;
    // The header names a charset that no codec knows.
    EXPECT_FALSE(catalogue.LoadFromBytes(
        BuildMo(GermanEntries("Content-Type: text/plain; charset=CHARSET\n"), false)));
    EXPECT_EQ(catalogue.Count(), 0);
}

TEST(GettextMoCatalogue, MissingFileIsRefused)
{
    TMoCatalogue catalogue;
    // The path does not exist, so there is nothing to read.
    EXPECT_FALSE(catalogue.LoadFromFile(QStringLiteral("/nonexistent/Brondalo.mo")));
    EXPECT_EQ(catalogue.Count(), 0);
}

} // namespace
