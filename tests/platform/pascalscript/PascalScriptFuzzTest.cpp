/*
 * Fuzzes the Pascal script interpreter with damaged and random texts: each table script cut to
 * every length, each table script with single bits flipped, random bytes, and random runs of
 * Pascal tokens. Each input is compiled and, when that succeeds, run with a budget of 200 steps,
 * so endless loops still end. An input passes when the outcome is a success or an error whose line
 * and column lie inside the text. Any other outcome, or a crash, fails the test.
 */
#include "platform/pascalscript/RecordingScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Small, so loops such as while True do Tick stop quickly.
constexpr int FuzzMaxSteps = 200;

// One fuzzing input: compiled, and run with a small budget when it compiles.
// Gives what went wrong, empty when the outcome is a success or an error
// placed inside the text. Kept to this one function so that a fuzzing
// engine can drive it directly.
std::string FuzzPascalScript(const std::uint8_t* data, std::size_t size)
{
    // fromUtf8 replaces invalid byte sequences, so random bytes still give a text to compile.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Splitting on line feeds gives the lines that error lines count from 1; a text without a line
    // feed is a single line.
    const QStringList lines = text.split(u'\n');
    TRecordingScript recorder;
    recorder.Script.SetLimits({FuzzMaxSteps});
    recorder.Script.SetScript(lines);
    if (recorder.Script.Compile() && recorder.Script.Execute())
        return {};
    const TScriptError& error = recorder.Script.LastError();
    if (error.Message.isEmpty())
        return "an error without a message";
    if (error.Line < 1 || error.Line > lines.size())
        return "an error outside the lines: " + error.Text().toStdString();
    // Columns count code points, as toUcs4 does, and may be one past the last character: for
    // "begin Tick end", 14 characters long, the missing dot is reported at column 15.
    const qsizetype length = lines[error.Line - 1].toUcs4().size();
    if (error.Column < 1 || error.Column > length + 1)
        return "an error outside its line: " + error.Text().toStdString();
    return {};
}

std::string Fuzz(const std::string& input)
{
    return FuzzPascalScript(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Each script packs many constructs together with the highest and lowest Integer, an overflow, an
// endless loop held by the budget and a Fail, so cuts and flips reach many parts of the reader and
// the interpreter.
const char* const TableScripts[] = {
    "program Hourly;\nvar i: Integer; s: string; b: Boolean;\nbegin\n  { start }\n  for i := 1 to 3 do Say(IntToStr(i));\n"
    "  s := 'it''s'#13#$0A + Copy(s, 1, 2); (* mid *)\n  while Length(s) < 9 do s := s + UpperCase('x');\n"
    "  repeat i := i - 1 until (i <= 0) or b; // end\n  if Pos('t', s) > 0 then Put(i div 2 mod 3, not b) else Fail;\nend.",
    "begin Tick; Tick(); Say('D:\\jingles\\hour.mp3'); Put(-2147483648, True) end.",
    "var i: Integer;\nbegin i := 2147483647; i := i + 1 end.",
    "begin while True do Tick end.",
    "begin Tick; Fail; Tick end.",
    "const N = 3; S: string = 'abc';\nvar i, j: Integer;\nbegin\n  for i := -1 to N do\n    case i of -1, 0: Continue; 1..2: Say(S[i])\n"
    "    else begin Inc(j, i); Dec(j); if j > 2 then Break else if i = 2 then Exit end end;\n  Wait(1); Spend(1)\nend.",
};

TEST(PascalScriptFuzz, TableScriptsCutAtEveryCharacter)
{
    for (const char* script : TableScripts) {
        const std::string text = script;
        // Cuts run from the empty text up to the whole script.
        for (std::size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(Fuzz(text.substr(0, cut)), "") << text.substr(0, cut);
    }
}

TEST(PascalScriptFuzz, TableScriptsWithBytesFlipped)
{
    // Fixed seeds make each fuzz run, and any failure it finds, repeat exactly.
    std::mt19937 random(24);
    for (const char* script : TableScripts) {
        const std::string text = script;
        for (std::size_t at = 0; at < text.size(); ++at) {
            for (int round = 0; round < 3; ++round) {
                std::string flipped = text;
                // Each round starts again from the unflipped text and flips one random bit of the
                // byte at this place.
                flipped[at] = char(flipped[at] ^ (1 << (random() % 8)));
                EXPECT_EQ(Fuzz(flipped), "") << flipped;
            }
        }
    }
}

TEST(PascalScriptFuzz, RandomBytes)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 120, '\0');
        for (char& byte : bytes)
            byte = char(random() % 256);
        EXPECT_EQ(Fuzz(bytes), "") << bytes;
    }
}

TEST(PascalScriptFuzz, RandomTokenSequences)
{
    static const char* const tokens[] = {
        "begin", "end", "end.", "program", "var", "if", "then", "else", "while", "do", "repeat", "until", "for",
        "to", "downto", "div", "mod", "and", "or", "not", "uses", "case", "of", "with", "procedure", "string",
        "Integer", "Boolean", "True", "False", "Tick", "Say", "Put", "Fail", "i", "s", "b", "IntToStr", "StrToInt",
        "Length", "Copy", "Pos", "UpperCase", "LowerCase", "Trim", "x", "0", "1", "2147483647", "2147483648", "$FF",
        "'a'", "''''", "#13", "#$10FFFF", "'", "{", "}", "(*", "*)", "//", ";", ":", ",", ".", "(", ")", ":=", "+",
        "-", "*", "/", "=", "<>", "<", "<=", ">", ">=", "[", "]", "\n", "\xc3\xa4", "\xf0\x9d\x84\x9e",
        "const", "Exit", "Break", "Continue", "Inc", "Dec", "..", "1.5", "1e5", "s[1]", "Wait", "Spend",
        "\xef\xbb\xbf",
    };
    const std::string prologue = "var i: Integer; s: string; b: Boolean;\nbegin\n";
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        // Odd rounds wrap the tokens in declarations and a body, so they are read as statements;
        // even rounds give the tokens bare.
        std::string text = round % 2 ? prologue : std::string();
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            text += tokens[random() % std::size(tokens)];
            // Three tokens in four are followed by a space; the rest touch the next token and can
            // form new ones, such as end.x.
            if (random() % 4)
                text += ' ';
        }
        if (round % 2)
            text += "\nend.";
        EXPECT_EQ(Fuzz(text), "") << text;
    }
}

} // namespace
