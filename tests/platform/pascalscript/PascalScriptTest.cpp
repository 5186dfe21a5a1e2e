#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalScript.h"
#include "platform/pascalscript/RecordingScript.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TScriptCase {
    const char* name;
    const char* script;  // lines split at "\n"
    std::vector<const char*> calls;
    const char* error;  // empty: the script runs to its end
    int maxSteps = TPascalScript::DefaultMaxSteps;
};

const TScriptCase ScriptCases[] = {
    {"calls with and without brackets", "begin Tick; Tick(); Say('a') end.", {"Tick", "Tick", "Say(a)"}, ""},
    {"names and keywords in any case", "BEGIN tIcK; TICK(); sAy('x'); End.", {"Tick", "Tick", "Say(x)"}, ""},
    {"program heading and empty statements", "program Hourly;\nbegin\n  ;Tick;;\n  Tick;\nend.", {"Tick", "Tick"}, ""},
    {"the three comments", "begin { Fail; }\n  Tick; (* Fail;\n *) Tick; // Fail;\nend.", {"Tick", "Tick"}, ""},
    {"a comment does not close itself", "begin (*) Fail; *) Tick end.", {"Tick"}, ""},
    {"quote doubling and character codes",
     "begin Say('it''s'); Say('a'#13#$0A'b'); Say(#65'B'#$43); Say(''''); Say('') end.",
     {"Say(it's)", "Say(a\r\nb)", "Say(ABC)", "Say(')", "Say()"}, ""},
    {"no escapes inside quotes", "begin Say('D:\\jingles\\hour.mp3') end.", {"Say(D:\\jingles\\hour.mp3)"}, ""},
    {"pieces joined with plus", "begin Say('a' + #66 + 'c' + IntToStr(-12)) end.", {"Say(aBc-12)"}, ""},
    {"text after the final end is not read", "begin Tick end. whatever (", {"Tick"}, ""},
    {"unknown procedure runs nothing", "begin Tick; Jingle; Tick end.", {},
     "Line 1, column 13: Undeclared identifier: 'Jingle'"},
    {"unknown procedure on a later line", "begin\n  Tick;\n  jingle\nend.", {},
     "Line 3, column 3: Undeclared identifier: 'jingle'"},
    {"too few arguments", "begin Tick; Say end.", {},
     "Line 1, column 13: Wrong number of arguments for 'Say': 1 expected, 0 given"},
    {"too many arguments", "begin Tick(1) end.", {},
     "Line 1, column 7: Wrong number of arguments for 'Tick': 0 expected, 1 given"},
    {"argument of the wrong type", "begin Put(1, 'yes') end.", {},
     "Line 1, column 14: Argument 2 of 'Put' must be Boolean, not string"},
    {"assignment of the wrong type", "var i: Integer;\nbegin i := 'a' end.", {},
     "Line 2, column 12: Incompatible types: 'Integer' and 'string'"},
    {"condition of the wrong type", "begin if 1 then Tick end.", {},
     "Line 1, column 10: Type of expression must be Boolean"},
    {"a list of calls is no program", "Tick;\nTick;", {},
     "Line 1, column 1: 'begin' expected but identifier 'Tick' found"},
    {"no lines", "", {}, "Line 1, column 1: 'begin' expected but end of text found"},
    {"missing final dot", "begin Tick end", {}, "Line 1, column 15: '.' expected but end of text found"},
    {"unterminated string", "begin Say('abc) end.", {}, "Line 1, column 11: Unterminated string"},
    {"unterminated comment", "begin { Tick end.", {}, "Line 1, column 7: Unterminated comment"},
    {"columns count characters", "begin Say('\xf0\x9d\x84\x9e\xc3\xa4'); Jingle end.", {},
     "Line 1, column 18: Undeclared identifier: 'Jingle'"},
    {"uses", "uses SysUtils;\nbegin end.", {}, "Line 1, column 1: 'uses' is not supported"},
    {"with", "begin with Tick do Tick end.", {}, "Line 1, column 7: 'with' is not supported"},
    {"case", "begin case 1 of 1: Tick end end.", {}, "Line 1, column 7: 'case' is not supported"},
    {"goto", "begin goto 1 end.", {}, "Line 1, column 7: 'goto' is not supported"},
    {"own procedures", "procedure Own; begin end;\nbegin Own end.", {}, "Line 1, column 1: 'procedure' is not supported"},
    {"arrays", "var a: array of Integer;\nbegin end.", {}, "Line 1, column 8: 'array' is not supported"},
    {"records", "var a: record end;\nbegin end.", {}, "Line 1, column 8: 'record' is not supported"},
    {"other types", "var r: Real;\nbegin end.", {}, "Line 1, column 8: Type 'Real' is not supported"},
    {"other names", "begin Tick; Exec('rm') end.", {}, "Line 1, column 13: Undeclared identifier: 'Exec'"},
    {"xor", "var b: Boolean;\nbegin b := b xor b end.", {}, "Line 2, column 14: 'xor' is not supported"},
    {"redeclared name", "var tick: Integer;\nbegin end.", {}, "Line 1, column 5: Identifier redeclared: 'tick'"},
    {"a function as a statement", "begin IntToStr(1) end.", {},
     "Line 1, column 7: The result of function 'IntToStr' is not used"},
    {"a procedure as a value", "begin Say(Tick) end.", {}, "Line 1, column 11: Procedure 'Tick' has no value"},
    {"assigning the loop counter", "var i: Integer;\nbegin for i := 1 to 2 do i := 3 end.", {},
     "Line 2, column 26: Assignment to for loop variable 'i'"},
    {"a constant too large", "begin Put(2147483648, True) end.", {}, "Line 1, column 11: Integer constant too large"},
    {"variables, loops and branches",
     "var i, n: Integer; s: string; b: Boolean;\n"
     "begin\n"
     "  for i := 1 to 3 do Say(IntToStr(i));\n"
     "  for I := 3 downto 2 do Put(i, i = 3);\n"
     "  s := 'a';\n"
     "  while Length(s) < 3 do s := s + 'b';\n"
     "  Say(s);\n"
     "  repeat n := n + 1; i := i - 1 until i <= 0;\n"
     "  if (i = 0) and not b then Say('zero') else Say('other');\n"
     "  if n <> 2 then begin end else if s > 'abb' then Tick else begin Put(n * 7 mod 5 - 10 div 3, s < 'b') end\n"
     "end.",
     {"Say(1)", "Say(2)", "Say(3)", "Put(3,true)", "Put(2,false)", "Say(abb)", "Say(zero)", "Put(1,true)"}, ""},
    {"pure functions",
     "begin\n"
     "  Say(Copy('abcdef', 2, 3) + '|' + Copy('abc', 0, 2) + '|' + Copy('abc', 3, 100) + '|' + Copy('abc', 4, 1)"
     " + '|' + Copy('abc', 2, -1) + '|' + Copy('abc', -2147483648, 2147483647));\n"
     "  Put(Pos('c', 'abcabc'), Pos('', 'abc') = 0);\n"
     "  Say(UpperCase('a\xc3\xa4z') + LowerCase('A\xc3\x84Z') + Trim(#9' x y '#13#10));\n"
     "  Put(StrToInt('$10') + StrToInt('-7'), Length('\xc3\xa4') = 1);\n"
     "end.",
     {"Say(bcd|ab|c|||abc)", "Put(3,true)", "Say(A\xc3\xa4Za\xc3\x84zx y)", "Put(9,true)"}, ""},
    {"integer operators",
     "begin Put((-2147483648 mod -1) + (7 and 3) + (8 or 1) - not 0 + -(-7 div 2), -2147483648 < 2147483647) end.",
     {"Put(16,true)"}, ""},
    {"and, or evaluate only what they need",
     "var i: Integer;\nbegin if (i <> 0) and (10 div i > 1) then Tick; if (i = 0) or (1 div i = 0) then Say('safe') end.",
     {"Say(safe)"}, ""},
    {"a loop up to the highest Integer ends",
     "var i: Integer;\nbegin for i := 2147483646 to 2147483647 do Put(i, True); for i := -2147483647 downto -2147483648 do Tick end.",
     {"Put(2147483646,true)", "Put(2147483647,true)", "Tick", "Tick"}, ""},
    {"integer overflow", "var i: Integer;\nbegin i := 2147483647; Tick; i := i + 1; Tick end.", {"Tick"},
     "Line 2, column 37: Integer overflow"},
    {"overflow of a product", "var i: Integer;\nbegin i := 65536; Put(i * i, True) end.", {},
     "Line 2, column 25: Integer overflow"},
    {"overflow of a negation", "var i: Integer;\nbegin i := -2147483647 - 1; Put(-i, True) end.", {},
     "Line 2, column 33: Integer overflow"},
    {"overflow of a quotient", "var i: Integer;\nbegin i := -1; Put((-2147483647 - 1) div i, True) end.", {},
     "Line 2, column 38: Integer overflow"},
    {"division by zero", "var i: Integer;\nbegin Tick; Put(1 div i, True) end.", {"Tick"},
     "Line 2, column 19: Division by zero"},
    {"remainder by zero", "var i: Integer;\nbegin Put(1 mod i, True) end.", {}, "Line 2, column 13: Division by zero"},
    {"invalid number", "begin Tick; Put(StrToInt('x1'), True) end.", {"Tick"},
     "Line 1, column 17: 'x1' is not a valid integer value"},
    {"a string over the limit",
     "var s: string; i: Integer;\nbegin s := 'x'; for i := 1 to 20 do s := s + s; Tick; s := s + 'y'; Tick end.", {"Tick"},
     "Line 2, column 62: String longer than 1048576 characters"},
    {"a raising procedure stops the script", "begin Tick; Fail; Tick end.", {"Tick", "Fail"},
     "Line 1, column 13: Broken"},
    {"a loop stopped by the budget", "begin while True do Tick end.", {"Tick"},
     "Line 1, column 21: Script stopped after 5 steps", 5},
    {"the default budget", "begin repeat until False end.", {}, "Line 1, column 7: Script stopped after 100000 steps"},
};

TEST(PascalScript, RunsScriptsOrReportsTheFirstError)
{
    for (const TScriptCase& c : ScriptCases) {
        SCOPED_TRACE(c.name);
        TRecordingScript recorder;
        recorder.Script.SetMaxSteps(c.maxSteps);
        EXPECT_EQ(recorder.Run(QString::fromUtf8(c.script)), QString::fromUtf8(c.error));
        QStringList expected;
        for (const char* call : c.calls)
            expected << QString::fromUtf8(call);
        EXPECT_EQ(recorder.Calls, expected);
    }
}

QString Repeated(const char* piece, int count)
{
    return QString::fromLatin1(piece).repeated(count);
}

TEST(PascalScript, RefusesNestingDeeperThanTheLimit)
{
    struct TNestingCase {
        const char* name;
        QString script;
        bool accepted;
    };
    const TNestingCase cases[] = {
        // The main block, 198 inner blocks and the call make 200 levels.
        {"blocks at the limit", "begin " + Repeated("begin ", 198) + "Tick" + Repeated(" end", 198) + " end.", true},
        {"blocks over the limit", "begin " + Repeated("begin ", 199) + "Tick" + Repeated(" end", 199) + " end.", false},
        {"ifs over the limit", "begin " + Repeated("if True then ", 300) + "Tick end.", false},
        {"brackets", "begin Put(" + Repeated("(", 5000) + "1" + Repeated(")", 5000) + ", True) end.", false},
        {"signs", "begin Put(" + Repeated("-", 5000) + "1, True) end.", false},
        {"nots", "begin Put(1, " + Repeated("not ", 5000) + "True) end.", false},
        {"a long chain of pieces", "begin Say('a'" + Repeated(" + 'a'", 5000) + ") end.", false},
    };
    for (const TNestingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingScript recorder;
        const QString error = recorder.Run(c.script);
        if (c.accepted) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(recorder.Calls, QStringList{"Tick"});
        } else {
            EXPECT_TRUE(error.startsWith("Line 1, column ")) << error.toStdString();
            EXPECT_TRUE(error.endsWith(": Nested deeper than 200 levels")) << error.toStdString();
            EXPECT_TRUE(recorder.Calls.isEmpty());
        }
    }
}

TEST(PascalScript, BindsProceduresOnlyWhileCompiling)
{
    TPascalScript script;
    EXPECT_THROW(script.AddMethod(QStringLiteral("procedure Tick;"), [](const TScriptArguments&) {}), EBrondalo);
    EXPECT_FALSE(script.Execute());
    EXPECT_EQ(script.LastError().Text(), QStringLiteral("The script is not compiled"));

    struct TDeclarationCase {
        const char* declaration;
        const char* error;
    };
    const TDeclarationCase declarations[] = {
        {"procedure Go(var iText: string);",
         "Declaration \"procedure Go(var iText: string);\": Line 1, column 14: Identifier expected but 'var' found"},
        {"function Go: Integer;", "Declaration \"function Go: Integer;\": Line 1, column 1: 'function' is not supported"},
        {"procedure IntToStr;", "Identifier redeclared: 'IntToStr'"},
        {"procedure Go(a, b: Integer; c: Real);",
         "Declaration \"procedure Go(a, b: Integer; c: Real);\": Line 1, column 32: Type 'Real' is not supported"},
    };
    for (const TDeclarationCase& c : declarations) {
        SCOPED_TRACE(c.declaration);
        script.SetScript({QStringLiteral("begin end.")});
        script.SetOnCompile([&c](TPascalScript& sender) {
            sender.AddMethod(QString::fromUtf8(c.declaration), [](const TScriptArguments&) {});
        });
        EXPECT_FALSE(script.Compile());
        EXPECT_EQ(script.LastError().Text(), QString::fromUtf8(c.error));
        EXPECT_FALSE(script.Execute());
    }

    script.SetOnCompile([](TPascalScript& sender) {
        sender.AddMethod(QStringLiteral("procedure Go;"), [](const TScriptArguments&) {});
        sender.AddMethod(QStringLiteral("procedure GO(a: Integer);"), [](const TScriptArguments&) {});
    });
    EXPECT_FALSE(script.Compile());
    EXPECT_EQ(script.LastError().Text(), QStringLiteral("Procedure 'GO' is bound twice"));
}

TEST(PascalScript, RunsTheCompiledTextFromFreshVariablesEachTime)
{
    TRecordingScript recorder;
    recorder.Script.SetScript({"var i: Integer;", "begin i := i + 1; Put(i, True) end."});
    ASSERT_TRUE(recorder.Script.Compile());
    EXPECT_TRUE(recorder.Script.Execute());
    EXPECT_TRUE(recorder.Script.Execute());
    EXPECT_EQ(recorder.Calls, (QStringList{"Put(1,true)", "Put(1,true)"}));

    // New text must be compiled before it runs.
    recorder.Script.SetScript({"begin Tick end."});
    EXPECT_FALSE(recorder.Script.Execute());
    ASSERT_TRUE(recorder.Script.Compile());
    EXPECT_TRUE(recorder.Script.Execute());
    EXPECT_EQ(recorder.Calls.last(), QStringLiteral("Tick"));
}

TEST(PascalScript, AProcedureCannotRunTheScriptAgainButMayRecompileIt)
{
    TPascalScript script;
    QStringList calls;
    script.SetOnCompile([&](TPascalScript& sender) {
        sender.AddMethod(QStringLiteral("procedure Again;"), [&](const TScriptArguments&) {
            calls << (script.Execute() ? "ran" : script.LastError().Text());
            script.SetScript({QStringLiteral("begin Again; Again end.")});
            calls << (script.Compile() ? "compiled" : script.LastError().Text());
        });
    });
    script.SetScript({QStringLiteral("begin Again end.")});
    ASSERT_TRUE(script.Compile());
    EXPECT_TRUE(script.Execute());
    EXPECT_EQ(calls, (QStringList{"The script is running", "compiled"}));
}

} // namespace
