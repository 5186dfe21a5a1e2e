/*
 * Tests the Pascal script interpreter TPascalScript, mostly through TRecordingScript. Its Run
 * gives the text of the first error, empty on success, and its Calls list the calls the script's
 * procedures received. Tables of cases give a script, the calls expected in order and the error
 * expected, and ExpectOutcome checks one case at a time; calls made before a run stops are kept.
 * Further tests cover the limits on steps, units of work, milliseconds, text length and nesting,
 * and how the time of compiling counts toward a run. They also cover the rules for Compile,
 * Execute and binding procedures in the SetOnCompile handler.
 */
#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalScript.h"
#include "platform/pascalscript/RecordingScript.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// One table row. Limits left as {} keep the defaults; a braced list such as {5} sets the fields in
// order: steps first, then units of work, then milliseconds, as the messages of the cases show.
struct TScriptCase {
    const char* name;
    const char* script;  // lines split at "\n"
    // The calls recorded in order, including those made before a run-time error stopped the
    // script; a compile error leaves none.
    std::vector<const char*> calls;
    const char* error;  // empty: the script runs to its end
    TScriptLimits limits = {};
};

// Compile errors come before anything runs, so an unknown name after a Tick leaves no calls;
// run-time errors keep the calls made before them. Positions point at the failing token: in "begin
// i := 2147483647; Tick; i := i + 1; Tick end." the + at column 37 overflows. The integer
// operators case works out as 0 + 3 + 9 - (-1) + 3 = 16, since div cuts toward zero and -7 div 2
// is -3. Doubling 'x' twenty times gives 1048576 characters, the most a string may hold, so adding
// 'y' fails.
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

// Uses a fresh recorder for each case so calls do not carry over. The error text is checked first,
// and the calls are compared even when the run failed.
void ExpectOutcome(const TScriptCase& c)
{
    SCOPED_TRACE(c.name);
    TRecordingScript recorder;
    recorder.Script.SetLimits(c.limits);
    // Run gives the error as "Line L, column C: message", both counted from 1, or an empty text.
    EXPECT_EQ(recorder.Run(QString::fromUtf8(c.script)), QString::fromUtf8(c.error));
    QStringList expected;
    for (const char* call : c.calls)
        expected << QString::fromUtf8(call);
    EXPECT_EQ(recorder.Calls, expected);
}

// In the pure functions case, Copy with a start of 0 still begins at 1 and a start past the end
// gives empty text. Pos of an empty piece is 0, and StrToInt('$10') + StrToInt('-7') is 16 - 7 =
// 9.
TEST(PascalScript, RunsScriptsOrReportsTheFirstError)
{
    // In the loops and branches case the downto loop leaves i at 2, so the repeat loop runs twice
    // and n is 2. The last if therefore takes its final else and puts 14 mod 5 - 10 div 3 = 1,
    // with 'abb' < 'b' true.
    for (const TScriptCase& c : ScriptCases)
        ExpectOutcome(c);
}

// The constructs Pascal writers use every day. Where a construct is
// standard, the calls and whether and where a script stops are what Free
// Pascal 3.2.2 makes of the same text in Delphi mode with range and
// overflow checks on (the procedures writing what they record); the
// messages are this interpreter's.
const TScriptCase ConstructCases[] = {
    {"case with a single arm", "begin case 1 of 1: Tick end end.", {"Tick"}, ""},
    {"case with lists, ranges and a list of statements after else",
     "var i: Integer;\n"
     "begin\n"
     "  for i := 1 to 10 do\n"
     "    case i of\n"
     "      1: Tick;\n"
     "      2, 3: Say('two or three');\n"
     "      5..7, 9: Put(i, True);\n"
     "    else\n"
     "      Put(i, False); Say('else')\n"
     "    end\n"
     "end.",
     {"Tick", "Say(two or three)", "Say(two or three)", "Put(4,false)", "Say(else)", "Put(5,true)", "Put(6,true)",
      "Put(7,true)", "Put(8,false)", "Say(else)", "Put(9,true)", "Put(10,false)", "Say(else)"},
     ""},
    {"case labels that are constants, negative or worked out, and an empty arm",
     "const N = 3;\nvar i: Integer;\n"
     "begin for i := -2 to 4 do case i of -2, -1: Say('neg'); N: Say('n'); 1+1: Say('two'); 0: ; else Tick end end.",
     {"Say(neg)", "Say(neg)", "Tick", "Say(two)", "Say(n)", "Tick"}, ""},
    {"case of a Boolean",
     "var b: Boolean;\nbegin case b of True: Tick; False: Say('f') end; case not b of False..True: Say('any') end end.",
     {"Say(f)", "Say(any)"}, ""},
    {"case without a matching arm, and an else that belongs to an if",
     "var i: Integer;\n"
     "begin i := 3; case i of 1: Tick; 2: ; end; Say('x'); case i * 2 of 6: if i = 3 then Say('if') else Tick else Say('else') end end.",
     {"Say(x)", "Say(if)"}, ""},
    {"case range upside down", "var i: Integer;\nbegin case i of 1..0: Tick end end.", {},
     "Line 2, column 20: High range limit < low range limit"},
    {"case label twice", "var i: Integer;\nbegin case i of 1..5, 9: Tick; 3: Tick end end.", {},
     "Line 2, column 32: Duplicate case label"},
    {"case without arms", "var i: Integer;\nbegin case i of end end.", {},
     "Line 2, column 17: Expression expected but 'end' found"},
    {"case label of another type", "var i: Integer;\nbegin case i of True: Tick end end.", {},
     "Line 2, column 17: Constant and CASE types do not match"},
    {"case of a text", "var s: string;\nbegin case s of 'a': Tick end end.", {},
     "Line 2, column 12: Ordinal expression expected"},
    {"case label of a variable", "var i, j: Integer;\nbegin case i of j: Tick end end.", {},
     "Line 2, column 17: Constant expression expected"},
    {"Break and Continue in while",
     "var i: Integer;\n"
     "begin while True do begin Inc(i); if i > 3 then Break; if i = 2 then Continue; Put(i, True) end; Say('after') end.",
     {"Put(1,true)", "Put(3,true)", "Say(after)"}, ""},
    {"Continue in repeat goes to the condition",
     "var i: Integer;\nbegin repeat Inc(i); if i < 3 then Continue; Put(i, True) until i >= 2; Say('after') end.",
     {"Say(after)"}, ""},
    {"Break leaves the inner loop only",
     "var i, j: Integer;\nbegin for i := 1 to 3 do for j := 1 to 3 do begin if j = 2 then Break; Put(i * 10 + j, True) end end.",
     {"Put(11,true)", "Put(21,true)", "Put(31,true)"}, ""},
    {"Continue and Exit in for",
     "var i: Integer;\n"
     "begin for i := 1 to 5 do begin if i = 2 then Continue; if i = 4 then Exit; Put(i, True) end; Say('never') end.",
     {"Put(1,true)", "Put(3,true)"}, ""},
    {"Exit with brackets", "begin Tick; Exit(); Tick end.", {"Tick"}, ""},
    {"Break outside a loop", "begin Tick; Break end.", {}, "Line 1, column 13: Break outside of a loop"},
    {"Continue after a loop", "var i: Integer;\nbegin for i := 1 to 2 do Tick; Continue end.", {},
     "Line 2, column 32: Continue outside of a loop"},
    {"Inc and Dec", "var i: Integer;\nbegin i := 5; Inc(i, 10); Dec(i); Dec(i, 3); Inc(i, -5); Put(i, True) end.",
     {"Put(6,true)"}, ""},
    {"Dec past the lowest Integer",
     "var i: Integer;\nbegin i := 1; Dec(i, 2147483647); Put(i, True); Dec(i, 3); Tick end.", {"Put(-2147483646,true)"},
     "Line 2, column 49: Integer overflow"},
    {"Inc of the loop counter", "var i: Integer;\nbegin for i := 1 to 3 do Inc(i) end.", {},
     "Line 2, column 30: Assignment to for loop variable 'i'"},
    {"Inc of a constant", "const N = 5;\nbegin Inc(N) end.", {}, "Line 2, column 11: Variable identifier expected"},
    {"Inc of a text", "var s: string;\nbegin Inc(s) end.", {}, "Line 2, column 11: Integer variable expected"},
    {"constants worked out from constants and pure functions",
     "const N = 10; S = 'ab'; B = True; M = N * 2 + 1; T = S + 'c'; L = Length('abcd'); X = -N;\n"
     "begin Put(M, B); Say(T); Put(L + X, not B) end.",
     {"Put(21,true)", "Say(abc)", "Put(-6,false)"}, ""},
    {"typed constants", "const S: string = 'abc'; N: Integer = 2;\nbegin Say(S[N]); Put(N, True) end.",
     {"Say(b)", "Put(2,true)"}, ""},
    {"a constant declared twice", "const N = 1; N = 2;\nbegin end.", {}, "Line 1, column 14: Identifier redeclared: 'N'"},
    {"a constant of a variable", "var i: Integer;\nconst X = i;\nbegin end.", {},
     "Line 2, column 11: Constant expression expected"},
    {"assigning a constant", "const N = 10;\nbegin N := 5 end.", {},
     "Line 2, column 7: Left side cannot be assigned to: 'N' is a constant"},
    // Read-only as in Delphi; Free Pascal's Delphi mode lets such a constant
    // be changed.
    {"assigning a typed constant", "const N: Integer = 10;\nbegin N := 5 end.", {},
     "Line 2, column 7: Left side cannot be assigned to: 'N' is a constant"},
    {"a typed constant of another type", "const N: Integer = 'ten';\nbegin end.", {},
     "Line 1, column 20: Incompatible types: 'Integer' and 'string'"},
    {"a character of a text",
     "var s: string;\n"
     "begin s := 'abc'; Say(s[1]); Say(s[3] + s[2]); if s[2] = 'b' then Tick; Say(UpperCase(s)[2] + 'abc'[3] + (s + 'x')[4]) end.",
     {"Say(a)", "Say(cb)", "Tick", "Say(Bcx)"}, ""},
    {"a character past the end", "var s: string; i: Integer;\nbegin s := 'abc'; for i := 1 to 4 do Say(s[i]) end.",
     {"Say(a)", "Say(b)", "Say(c)"}, "Line 2, column 43: Range check error"},
    {"character 0", "var s: string;\nbegin s := 'abc'; Say(s[0]) end.", {}, "Line 2, column 25: Range check error"},
    {"a character of a number", "var i: Integer;\nbegin Say(i[1]) end.", {}, "Line 2, column 12: Illegal qualifier"},
    {"a character of a character", "var s: string;\nbegin s := 'abc'; Say(s[1][1]) end.", {},
     "Line 2, column 27: Illegal qualifier"},
    {"a place that is no number", "var s: string;\nbegin s := 'abc'; Say(s[True]) end.", {},
     "Line 2, column 25: Incompatible types: 'Integer' and 'Boolean'"},
    {"assigning a character", "var s: string;\nbegin s := 'abc'; s[1] := 'x' end.", {},
     "Line 2, column 20: Assigning a character of a string is not supported"},
    {"a real number", "var i: Integer;\nbegin i := 1.5 end.", {}, "Line 2, column 12: Real numbers are not supported"},
    {"a real number with an exponent", "var i: Integer;\nbegin Tick; i := 1e5 end.", {},
     "Line 2, column 18: Real numbers are not supported"},
    {"assigning a function", "begin Length := 1 end.", {},
     "Line 1, column 7: Left side cannot be assigned to: 'Length' is a function"},
    {"assigning a procedure", "begin Tick := 1 end.", {},
     "Line 1, column 7: Left side cannot be assigned to: 'Tick' is a procedure"},
    {"assigning True", "begin True := False end.", {},
     "Line 1, column 7: Left side cannot be assigned to: 'True' is a constant"},
    {"a byte-order mark elsewhere", "begin Tick \xef\xbb\xbf end.", {}, "Line 1, column 12: Illegal character '\xef\xbb\xbf' (U+FEFF)"},
    {"own functions", "function Own: Integer; begin end;\nbegin end.", {}, "Line 1, column 1: 'function' is not supported"},
    {"each construct takes steps",
     "var i: Integer;\nbegin while True do case i of 0: Inc(i); else Dec(i) end end.", {},
     "Line 2, column 47: Script stopped after 50 steps", {50}},
};

// In the case labels row, i runs from -2 to 4. -2 and -1 say neg, 0 takes the empty arm and does
// nothing, 1 and 4 fall to else and Tick, 1+1 is worked out to 2, and N is 3. In the repeat row,
// Continue still tests the condition: i becomes 1, then 2, which ends the loop before any Put. Dec
// past the lowest Integer gives 1 - 2147483647 = -2147483646, and 3 less overflows.
TEST(PascalScript, RunsThePascalConstructsOfDailyUse)
{
    // Inc and Dec work out as 5 + 10 - 1 - 3 - 5 = 6, and the constants row as M = 10 * 2 + 1 = 21
    // and L + X = 4 - 10 = -6. In the else row, the first else belongs to the if inside the arm
    // and the second to the case.
    for (const TScriptCase& c : ConstructCases)
        ExpectOutcome(c);
}

// A run stopped by a limit keeps what it did; the clock moves only when a
// procedure says so.
const TScriptCase LimitCases[] = {
    {"the time of the run", "begin Wait(100); Tick; Wait(100); Tick; Wait(100); Tick; Tick end.",
     {"Wait(100)", "Tick", "Wait(100)", "Tick", "Wait(100)"}, "Line 1, column 52: Script stopped after 250 ms",
     {100000, 1000, 250}},
    {"the characters a function makes", "begin Say(UpperCase('abcde')); Say(UpperCase('abcdef')) end.",
     {"Say(ABCDE)"}, "Line 1, column 36: Script stopped after 10 units of work", {100000, 10, 250}},
    {"the characters texts are joined from",
     "var s: string;\nbegin s := 'x'; while True do begin s := s + s; Tick end end.",
     {"Tick", "Tick", "Tick", "Tick", "Tick", "Tick", "Tick", "Tick"},
     "Line 2, column 44: Script stopped after 1000 units of work", {100000, 1000, 250}},
    {"the work a procedure charges ends the run at the next step",
     "begin Spend(60); Tick; Spend(60); Tick; Tick end.", {"Spend(60)", "Tick", "Spend(60)"},
     "Line 1, column 35: Script stopped after 100 units of work", {100000, 100, 250}},
    {"a constant that costs too much", "const S = UpperCase('abcdef');\nbegin Tick end.", {},
     "Line 1, column 11: Script stopped after 5 units of work", {100000, 5, 250}},
};

// QString::fromUtf8 drops a mark in front, so the cases give it as a character.
TEST(PascalScript, SkipsAByteOrderMarkInFrontOnly)
{
    const QChar mark(0xFEFF);
    TRecordingScript recorder;
    // QString() here is the empty error text of a successful run.
    EXPECT_EQ(recorder.Run(mark + QStringLiteral("begin Tick end.")), QString());
    EXPECT_EQ(recorder.Run(mark + QStringLiteral("program Hourly;\n") + mark + QStringLiteral("begin Tick end.")),
              QStringLiteral("Line 2, column 1: Illegal character '") + mark + QStringLiteral("' (U+FEFF)"));
    EXPECT_EQ(recorder.Calls, QStringList{QStringLiteral("Tick")});
}

// After the third Wait(100) the run stands at 300 ms and stops at the next step, the Tick at
// column 52. The joins make 2, 4, ... 256 characters, 510 in all, and the ninth, of 512, passes
// 1000, which leaves eight Ticks. Two Spend(60) charge 120 units against 100, and the run ends at
// the Tick after the second. A constant is worked out while compiling, so its six upper-case
// characters pass a budget of 5 before any call.
TEST(PascalScript, StopsARunAtItsLimitsKeepingWhatItDid)
{
    // In the UpperCase row, the first call's five characters fit the budget of 10 and the six more
    // of the second pass it. The run stops at that UpperCase, column 36, and only the first Say is
    // kept.
    for (const TScriptCase& c : LimitCases)
        ExpectOutcome(c);
}

TEST(PascalScript, AHostileLoopIsStoppedByItsCostLongBeforeItsSteps)
{
    TRecordingScript recorder;
    const QString error = recorder.Run(QStringLiteral(
        "var s: string; i: Integer;\n"
        "begin s := 'x'; for i := 1 to 20 do s := s + s; while True do Put(Length(UpperCase(s)), True) end."));
    EXPECT_TRUE(error.endsWith(QStringLiteral("Script stopped after 20000000 units of work"))) << error.toStdString();
    ASSERT_FALSE(recorder.Calls.isEmpty());
    // Each pass upper-cases 1048576 characters, and 20000000 / 1048576 is about 19.07. Fewer than
    // 20 passes therefore fit the default cost budget, far fewer than the default 100000 steps.
    EXPECT_LT(recorder.Calls.size(), 20);
    // Every pass puts the same length, since upper-casing x's keeps their number.
    EXPECT_EQ(recorder.Calls, QStringList(recorder.Calls.size(), QStringLiteral("Put(1048576,true)")));
}

TEST(PascalScript, ChecksTheTimeInsideLongWork)
{
    // The two steps of each script leave the limit of 5 ms unreached; only
    // the checks inside the work pass it.
    const QString big = QString(1 << 20, u'x');
    // The search piece is 100000 x's and a y, which never occurs in big, so Pos has to scan all of
    // it. Ten copies of tenth join to 1000000 characters, within the string limit.
    const QString tenth = QString(100'000, u'x');
    struct TLongWorkCase {
        const char* name;
        QString script;
    };
    const TLongWorkCase cases[] = {
        {"upper case", "begin Say(UpperCase('" + big + "')) end."},
        {"a search", "begin Put(Pos('" + tenth + "y', '" + big + "'), True) end."},
        {"joining", "begin Say('" + tenth + "'" + QString(" + '" + tenth + "'").repeated(9) + ") end."},
    };
    for (const TLongWorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the long texts of the script would take the time itself.
        TTickingClock clock;
        clock.SetTicking(false);
        TRecordingScript recorder(&clock);
        // Steps are high and the cost limit is the default, so the 5 ms limit is the one expected
        // to stop each run.
        recorder.Script.SetLimits({100000, TScriptLimits().MaxCost, 5, 2 * int(big.size())});
        recorder.Script.SetScript({c.script});
        ASSERT_TRUE(recorder.Script.Compile()) << recorder.Script.LastError().Text().toStdString();
        // From here the clock moves only during the work of Execute.
        clock.SetTicking(true);
        EXPECT_FALSE(recorder.Script.Execute());
        EXPECT_TRUE(recorder.Script.LastError().Text().endsWith(QStringLiteral(": Script stopped after 5 ms")));
        // The one Say or Put would come only after the long work, so none is recorded.
        EXPECT_TRUE(recorder.Calls.isEmpty());
    }
}

// The time of a run starts with its compiling: a compile that took long
// leaves the run that much less, one that took all of it stops before the
// run, at the first token. A second run of the same compiled script has the
// whole time again.
TEST(PascalScript, TheTimeOfARunCountsItsCompiling)
{
    struct TCompileCase {
        const char* name;
        int compileMilliseconds;
        int ticks;
        const char* error;
    };
    // Each Tick moves the clock 1 ms after the compile moved it compileMilliseconds. With 0, ticks
    // 1 to 250 reach 250 ms, the 251st passes it, and the run stops at the next step. With 200, 51
    // ticks give 251. With 251 the time is gone before the run, which stops at column 1 with no
    // Tick.
    const TCompileCase cases[] = {
        {"compiled at once", 0, 251, "Line 1, column 7: Script stopped after 250 ms"},
        {"compiled in 200 ms", 200, 51, "Line 1, column 7: Script stopped after 250 ms"},
        {"compiled in 250 ms", 250, 1, "Line 1, column 7: Script stopped after 250 ms"},
        {"compiled in 251 ms", 251, 0, "Line 1, column 1: Script stopped after 250 ms"},
    };
    for (const TCompileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TManualClock clock;
        TPascalScript script(nullptr, clock);
        int ticks = 0;
        // The owner's handler is work of the compiling too.
        script.SetOnCompile([&](TPascalScript& sender) {
            clock.Advance(c.compileMilliseconds);
            // Tick is bound on every compile; it counts its calls and moves the clock 1 ms each,
            // so ticks also measures the milliseconds the run used.
            sender.AddMethod(QStringLiteral("procedure Tick;"), [&](const TScriptArguments&) {
                ++ticks;
                clock.Advance(1);
            });
        });
        // Steps and units of work are set to their highest, so only the 250 ms can end the endless
        // loop.
        script.SetLimits({std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), 250});
        script.SetScript({QStringLiteral("begin while True do Tick end.")});
        // When Compile fails, Execute is not called, as in the 251 ms case.
        EXPECT_FALSE(script.Compile() && script.Execute());
        EXPECT_EQ(script.LastError().Text(), QString::fromUtf8(c.error));
        EXPECT_EQ(ticks, c.ticks);
        if (c.ticks == 0)
            continue;
        // A second Execute of the same compiled script starts its time afresh, so it again gets
        // 251 ticks although the clock is already past the limit.
        ticks = 0;
        EXPECT_FALSE(script.Execute());
        EXPECT_EQ(ticks, 251);
    }
}

// Reading a long text checks the time as it goes, while the tokens are read
// and while they are taken into the tree, and stops at the place it
// reached, before anything runs.
TEST(PascalScript, ReadingALongTextStopsAtItsTime)
{
    // The 100000 Ticks sit under if False, so even a finished compile would run none of them; the
    // text only has to be long to read.
    constexpr int Lines = 100'000;
    QStringList lines = {QStringLiteral("begin"), QStringLiteral("  if False then begin")};
    for (int i = 0; i < Lines; ++i)
        lines << QStringLiteral("    Tick;");
    lines << QStringLiteral("  end;") << QStringLiteral("  Tick") << QStringLiteral("end.");
    int previous = 0;
    // The same text is compiled under 5 ms and then under 60 ms, each time with a fresh clock and
    // recorder.
    for (const int milliseconds : {5, 60}) {
        SCOPED_TRACE(milliseconds);
        TTickingClock clock;
        TRecordingScript recorder(&clock);
        recorder.Script.SetLimits({100000, TScriptLimits().MaxCost, milliseconds});
        recorder.Script.SetScript(lines);
        EXPECT_FALSE(recorder.Script.Compile());
        const TScriptError& error = recorder.Script.LastError();
        EXPECT_EQ(error.Message, QStringLiteral("Script stopped after %1 ms").arg(milliseconds));
        // A larger limit lets reading get further, so the line reached at 60 ms lies past the one
        // reached at 5 ms. Being below Lines + 2, the line lies before the last Tick line, short
        // of the end.
        EXPECT_GT(error.Line, previous);
        EXPECT_LT(error.Line, Lines + 2);
        previous = error.Line;
        // Execute after a failed Compile fails too and calls nothing.
        EXPECT_FALSE(recorder.Script.Execute());
        EXPECT_TRUE(recorder.Calls.isEmpty());
    }
}

// A text longer than the limit, its line breaks counted, is refused before
// any of it is read and before the owner's handler binds anything.
TEST(PascalScript, RefusesATextLongerThanItsLimitBeforeReadingIt)
{
    struct TLengthCase {
        const char* name;
        QStringList lines;
        int maxLength;
        bool refused;
    };
    // The limit counts one character for each break between lines. 15 + 1 + 4 for {12} is 20, and
    // five empty lines add five breaks to reach 20. The default case adds {, MaxLength - 17 x's
    // and } to the 15 characters, exactly MaxLength.
    const QString program = QStringLiteral("begin Tick end.");  // 15 characters
    const TLengthCase cases[] = {
        {"one line at the limit", {program + "     "}, 20, false},
        {"one line over the limit", {program + "      "}, 20, true},
        {"lines at the limit", {program, "{12}"}, 20, false},
        {"lines over the limit", {program, "{123}"}, 20, true},
        {"empty lines at the limit", {program, "", "", "", "", ""}, 20, false},
        {"empty lines over the limit", {program, "", "", "", "", "", ""}, 20, true},
        {"at the default limit", {program + "{" + QString(TScriptLimits().MaxLength - 17, u'x') + "}"}, 0, false},
        // As long as an event list may be, and not even a script.
        {"over the default limit", {QString(16 << 20, u'\x2603')}, 0, true},
    };
    for (const TLengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingScript recorder;
        int bindings = 0;
        const auto bind = [&](TPascalScript& sender) {
            ++bindings;
            sender.AddMethod(QStringLiteral("procedure Tick;"), [&](const TScriptArguments&) { recorder.Calls << "Tick"; });
        };
        recorder.Script.SetOnCompile(bind);
        TScriptLimits limits;
        // A maxLength of 0 keeps the default limit.
        if (c.maxLength > 0)
            limits.MaxLength = c.maxLength;
        recorder.Script.SetLimits(limits);
        recorder.Script.SetScript(c.lines);
        const bool compiled = recorder.Script.Compile();
        EXPECT_EQ(compiled, !c.refused);
        if (!compiled) {
            EXPECT_EQ(recorder.Script.LastError().Text(),
                      QStringLiteral("Script too large: more than %1 characters").arg(limits.MaxLength));
            EXPECT_EQ(bindings, 0);
            continue;
        }
        EXPECT_TRUE(recorder.Script.Execute());
        EXPECT_EQ(recorder.Calls, QStringList{"Tick"});
    }
}

TEST(PascalScript, PosFindsPiecesThatRepeatThemselves)
{
    struct TPosCase {
        const char* piece;
        const char* text;
        int place;
    };
    // Several texts begin a partial match that fails late while the real match starts inside it:
    // "aab" against "aaab" fails from place 1 and is found at 2. A piece longer than its text
    // gives 0.
    const TPosCase cases[] = {
        {"aab", "aaab", 2},        {"abcabd", "abcabcabd", 4}, {"aaaa", "aaa", 0},    {"abab", "abaabab", 4},
        {"a", "a", 1},             {"abc", "abc", 1},          {"\xc3\xa4", "a\xc3\xa4", 2}, {"ba", "aaaaab", 0},
        {"aabaaa", "aabaabaaa", 4},
    };
    for (const TPosCase& c : cases) {
        SCOPED_TRACE(c.piece);
        TRecordingScript recorder;
        // The pieces and texts contain no quote, so they can stand inside the Pascal string
        // literals as they are.
        EXPECT_EQ(recorder.Run(QStringLiteral("begin Put(Pos('%1', '%2'), True) end.")
                                   .arg(QString::fromUtf8(c.piece), QString::fromUtf8(c.text))),
                  QString());
        EXPECT_EQ(recorder.Calls, QStringList{QStringLiteral("Put(%1,true)").arg(c.place)});
    }
}

// Latin-1 makes each byte one character, which suits the plain ASCII pieces it is given.
QString Repeated(const char* piece, int count)
{
    return QString::fromLatin1(piece).repeated(count);
}

TEST(PascalScript, RefusesNestingDeeperThanTheLimitButNotLongChains)
{
    struct TNestingCase {
        const char* name;
        QString script;
        QStringList calls;  // none: refused as nested too deep
    };
    // 5001 a's: the first 'a' and the 5000 more that are joined to it.
    const QString manyPieces = QString::fromLatin1("a").repeated(5001);
    // Brackets, signs and nots 5000 deep are refused, while long flat chains of operators and of
    // else-if branches are accepted. The every-operator chain works out as 1 + 2000: each repeat
    // adds 2 and subtracts 1 and 255, which is 1, and * 3 div 3 mod 7 changes neither 1 nor 0.
    const TNestingCase cases[] = {
        // The main block, 198 inner blocks and the call make 200 levels.
        {"blocks at the limit", "begin " + Repeated("begin ", 198) + "Tick" + Repeated(" end", 198) + " end.", {"Tick"}},
        {"blocks over the limit", "begin " + Repeated("begin ", 199) + "Tick" + Repeated(" end", 199) + " end.", {}},
        {"ifs over the limit", "begin " + Repeated("if True then ", 300) + "Tick end.", {}},
        {"brackets", "begin Put(" + Repeated("(", 5000) + "1" + Repeated(")", 5000) + ", True) end.", {}},
        {"signs", "begin Put(" + Repeated("-", 5000) + "1, True) end.", {}},
        {"nots", "begin Put(1, " + Repeated("not ", 5000) + "True) end.", {}},
        {"a long chain of pieces", "begin Say('a'" + Repeated(" + 'a'", 5000) + ") end.", {"Say(" + manyPieces + ")"}},
        {"199 terms", "begin Put(0" + Repeated(" + 1", 199) + ", True) end.", {"Put(199,true)"}},
        {"a long chain of every operator",
         "begin Put(1" + Repeated(" * 3 div 3 mod 7 + 2 - 1 and 255 or 0", 2000) + ", True" +
             Repeated(" and not False or False", 2000) + ") end.",
         {"Put(2001,true)"}},
        {"250 else-if branches",
         "var i: Integer;\nbegin i := 249; if i = 0 then Say('0')" + [] {
             QString branches;
             // Branches 1 to 249 follow the one for 0, so i = 249 reaches the last of them.
             for (int i = 1; i < 250; ++i)
                 branches += QStringLiteral(" else if i = %1 then Say('%1')").arg(i);
             return branches;
         }() + " else Tick end.",
         {"Say(249)"}},
        {"5000 else-if branches falling through",
         "begin if False then Tick" + Repeated(" else if False then Tick", 5000) + " else Say('last') end.",
         {"Say(last)"}},
        {"chains nested in brackets over the limit",
         "begin Put(" + Repeated("1 + (", 200) + "1" + Repeated(")", 200) + ", True) end.", {}},
    };
    for (const TNestingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingScript recorder;
        const QString error = recorder.Run(c.script);
        if (!c.calls.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(recorder.Calls, c.calls);
        } else {
            EXPECT_TRUE(error.startsWith("Line ")) << error.toStdString();
            EXPECT_TRUE(error.endsWith(": Nested deeper than 200 levels")) << error.toStdString();
            EXPECT_TRUE(recorder.Calls.isEmpty());
        }
    }
}

TEST(PascalScript, BindsProceduresOnlyWhileCompiling)
{
    TPascalScript script;
    // AddMethod is accepted only from the SetOnCompile handler; called directly, it throws.
    EXPECT_THROW(script.AddMethod(QStringLiteral("procedure Tick;"), [](const TScriptArguments&) {}), EBrondalo);
    EXPECT_FALSE(script.Execute());
    EXPECT_EQ(script.LastError().Text(), QStringLiteral("The script is not compiled"));

    struct TDeclarationCase {
        const char* declaration;
        const char* error;
    };
    // A faulty declaration is reported with its text and a position inside it; a name already
    // known, such as IntToStr, is reported without them.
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
        // The same script object is reused: each case sets the text again and replaces the
        // handler, whose bad declaration makes Compile fail and leaves nothing to run.
        script.SetScript({QStringLiteral("begin end.")});
        script.SetOnCompile([&c](TPascalScript& sender) {
            sender.AddMethod(QString::fromUtf8(c.declaration), [](const TScriptArguments&) {});
        });
        EXPECT_FALSE(script.Compile());
        EXPECT_EQ(script.LastError().Text(), QString::fromUtf8(c.error));
        EXPECT_FALSE(script.Execute());
    }

    // Go and GO count as one name, so the second binding is refused.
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
    // Each Execute starts i at 0 again, so both runs put 1.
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
    // Again runs inside Execute. Its nested Execute is refused, while its Compile of new text
    // succeeds. The outer run still finishes the program it started, calling Again only once, and
    // returns true.
    ASSERT_TRUE(script.Compile());
    EXPECT_TRUE(script.Execute());
    EXPECT_EQ(calls, (QStringList{"The script is running", "compiled"}));
}

} // namespace
