/*
 * Turns script lines into a TPascalProgram tree, and a single procedure header into a
 * TScriptProcedure, by walking the token list from TokenizePascal one token at a time through
 * Current and Next. Each node's type is checked as it is built, and the first error throws a
 * TScriptError at its source position. Every name lives in one case-insensitive table: builtins,
 * False and True, the standard statements and the host's procedures go in first, then the script's
 * variables and constants. Nodes record their depth, and TNesting counts the parser's own
 * recursion; both are held to MaxScriptNesting. Constants are evaluated while parsing, so a
 * program parse needs a budget; a declaration parse has none.
 */
#include "platform/pascalscript/PascalParser.h"

#include "platform/pascalscript/PascalBuiltins.h"
#include "platform/pascalscript/PascalInterpreter.h"
#include "platform/pascalscript/PascalLexer.h"
#include "platform/text/TextUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// The largest value an Integer literal may take on its own; the 2147483648 the lexer allows is
// accepted only by ParseSign, after a minus.
constexpr int64_t HighestInteger = 2147483647;
// Taking a token into the tree is about the work of reading this many
// characters of text.
constexpr int64_t TokenUnits = 16;

// The standard procedures that are statements of their own.
enum class TStandard { Exit, Break, Continue, Inc, Dec };

// Pairs a standard name with its kind; the pair's index in StandardNames is the Index stored in
// its TSymbol.
struct TStandardName {
    const char* Name;
    TStandard Kind;
};

constexpr TStandardName StandardNames[] = {
    {"Exit", TStandard::Exit}, {"Break", TStandard::Break}, {"Continue", TStandard::Continue},
    {"Inc", TStandard::Inc},   {"Dec", TStandard::Dec},
};

// One entry of the name table. Variables, constants and builtins carry a meaningful Type: the
// variable's type, the constant's type or the builtin's result.
struct TSymbol {
    enum TKind { Variable, Procedure, Builtin, Constant, Standard } Kind;
    int Index = 0;  // Variable: slot; Procedure, Builtin, Standard: entry
    TScriptType Type = TScriptType::Integer;
    TScriptValue Value = int32_t(0);  // Constant
};

// A constant expression's value together with the type of the expression that produced it.
struct TConstant {
    TScriptValue Value;
    TScriptType Type;
};

// Wraps text in single quotes for messages, so begin becomes 'begin'.
QString Quoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

// Serves a single parse: it holds the tokens, the read position, the name table, loop state and
// the program being built.
class TParser {
public:
    // The budget times the reading and evaluates constants; a declaration
    // has none.
    TParser(std::vector<TPascalToken> tokens, TScriptBudget* budget) : FTokens(std::move(tokens)), FBudget(budget) {}

    // Can run only once per parser, because the finished program is moved out on return. The
    // header is optional, var and const sections may come in any order and any number, and the
    // main block must be a begin...end compound.
    TPascalProgram ParseProgram(const std::vector<TScriptProcedure>& procedures)
    {
        // The standard names must be declared before the sections, so a script that declares one
        // of them again fails as a redeclaration.
        DeclareStandardNames(procedures);
        if (IsKeyword("program")) {
            Next();
            ExpectIdentifier();
            ExpectSymbol(";");
        }
        for (;;) {
            if (IsKeyword("var"))
                ParseVarSection();
            else if (IsKeyword("const"))
                ParseConstSection();
            else
                break;
        }
        // Checked here because ParseStatement would return an empty statement at ';' or end of
        // text rather than fail.
        if (!IsKeyword("begin"))
            Unexpected(Quoted(QStringLiteral("begin")));
        // Current is begin here, so this always yields a Compound node.
        FProgram.Main = ParseStatement();
        ExpectSymbol(".");
        // Whatever follows the final "end." is not part of the program.
        return std::move(FProgram);
    }

    // Reads a header such as procedure Show(a, b: Integer; s: string); into its name and one
    // parameter type per name. The parameter names are checked but dropped, so that example gives
    // Parameters {Integer, Integer, String}.
    TScriptProcedure ParseDeclaration()
    {
        TScriptProcedure procedure;
        ExpectKeyword("procedure");
        procedure.Name = ExpectIdentifier();
        if (IsSymbol("(")) {
            Next();
            for (;;) {
                // Counts the names that share the type that follows the colon.
                int names = 1;
                ExpectIdentifier();
                while (IsSymbol(",")) {
                    Next();
                    ExpectIdentifier();
                    ++names;
                }
                ExpectSymbol(":");
                const TScriptType type = ParseType();
                // Adds the type once for each name in the group.
                procedure.Parameters.insert(procedure.Parameters.end(), std::size_t(names), type);
                if (!IsSymbol(";"))
                    break;
                Next();
            }
            ExpectSymbol(")");
        }
        ExpectSymbol(";");
        // Unlike a program, a declaration must have nothing after its final ';'.
        if (Current().Kind != TTokenKind::EndOfText)
            Unexpected(QStringLiteral("end of text"));
        return procedure;
    }

private:
    // Counts the parser's own recursion, which brackets and unary operators
    // deepen without adding to the tree.
    class TNesting {
    public:
        // Raises the shared counter on entry and fails when it passes MaxScriptNesting. The
        // destructor lowers it again, also while an exception unwinds.
        explicit TNesting(TParser& parser) : FParser(parser)
        {
            if (++FParser.FNesting > MaxScriptNesting)
                FParser.FailNesting(FParser.Current().Position);
        }
        ~TNesting() { --FParser.FNesting; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TParser& FParser;
    };

    // Always valid, because the token list ends with EndOfText and Next never moves past the last
    // token.
    const TPascalToken& Current() const { return FTokens[FPos]; }
    void Next()
    {
        // The budget is charged for every token consumed, including repeated calls made at the end
        // of the text.
        if (FBudget)
            FBudget->Worked(TokenUnits, Current().Position);
        // At the last token the position stays put, so any further reads keep seeing EndOfText.
        if (FPos + 1 < FTokens.size())
            ++FPos;
    }
    // Keyword tokens hold lower-case text, so word must be given in lower case.
    bool IsKeyword(const char* word) const
    {
        return Current().Kind == TTokenKind::Keyword && Current().Text == QLatin1String(word);
    }
    bool IsSymbol(const char* symbol) const
    {
        return Current().Kind == TTokenKind::Symbol && Current().Text == QLatin1String(symbol);
    }

    // Raises the error with the line and column of the offending place.
    [[noreturn]] void Fail(TSourcePosition at, const QString& message) const
    {
        throw TScriptError{at.Line, at.Column, message};
    }
    [[noreturn]] void FailNesting(TSourcePosition at) const
    {
        Fail(at, Format(QStringLiteral("Nested deeper than %d levels"), {int64_t(MaxScriptNesting)}));
    }

    // Names a token for messages: identifier 'x' for a name, ';' for a symbol, and number or
    // string constant for literals.
    static QString Describe(const TPascalToken& token)
    {
        switch (token.Kind) {
        case TTokenKind::Identifier:
            return QStringLiteral("identifier ") + Quoted(token.Text);
        case TTokenKind::Keyword:
        case TTokenKind::Symbol:
            return Quoted(token.Text);
        case TTokenKind::Integer:
            return QStringLiteral("number");
        case TTokenKind::String:
            return QStringLiteral("string constant");
        case TTokenKind::EndOfText:
            break;
        }
        return QStringLiteral("end of text");
    }

    // Lists the keywords this parser gives meaning to. Any other keyword the lexer yields, such as
    // procedure met inside a program, is reported as not supported.
    static bool IsSupportedKeyword(const QString& word)
    {
        static const QSet<QString> supported = {
            QStringLiteral("program"), QStringLiteral("var"),   QStringLiteral("begin"),  QStringLiteral("end"),
            QStringLiteral("const"),   QStringLiteral("case"),  QStringLiteral("of"),
            QStringLiteral("if"),      QStringLiteral("then"),  QStringLiteral("else"),   QStringLiteral("while"),
            QStringLiteral("do"),      QStringLiteral("repeat"), QStringLiteral("until"), QStringLiteral("for"),
            QStringLiteral("to"),      QStringLiteral("downto"), QStringLiteral("div"),   QStringLiteral("mod"),
            QStringLiteral("and"),     QStringLiteral("or"),    QStringLiteral("not"),    QStringLiteral("string"),
        };
        return supported.contains(word);
    }

    // A reserved word of what scripts may not use is named as such wherever
    // it turns up, rather than as a mere syntax error.
    [[noreturn]] void Unexpected(const QString& expected) const
    {
        const TPascalToken& token = Current();
        if (token.Kind == TTokenKind::Keyword && !IsSupportedKeyword(token.Text))
            Fail(token.Position, Format(QStringLiteral("'%s' is not supported"), {token.Text}));
        Fail(token.Position, Format(QStringLiteral("%s expected but %s found"), {expected, Describe(token)}));
    }

    void ExpectKeyword(const char* word)
    {
        if (!IsKeyword(word))
            Unexpected(Quoted(QLatin1String(word)));
        Next();
    }
    void ExpectSymbol(const char* symbol)
    {
        if (!IsSymbol(symbol))
            Unexpected(Quoted(QLatin1String(symbol)));
        Next();
    }
    QString ExpectIdentifier()
    {
        if (Current().Kind != TTokenKind::Identifier)
            Unexpected(QStringLiteral("Identifier"));
        const QString name = Current().Text;
        Next();
        return name;
    }

    // Keys are lower-cased, so Count and COUNT collide; a second declaration fails at the position
    // passed in.
    void Declare(const QString& name, TSymbol symbol, TSourcePosition at)
    {
        const QString key = name.toLower();
        if (FSymbols.contains(key))
            Fail(at, Format(QStringLiteral("Identifier redeclared: '%s'"), {name}));
        FSymbols.insert(key, symbol);
    }

    // Declares builtins, then False and True, then the standard statements, then the host
    // procedures; a clash between any of these fails as a redeclaration. Only a pointer to
    // procedures is kept, so the vector must outlive the parse.
    void DeclareStandardNames(const std::vector<TScriptProcedure>& procedures)
    {
        const TSourcePosition outside{0, 0};
        const std::vector<TScriptBuiltin>& builtins = ScriptBuiltins();
        for (std::size_t i = 0; i < builtins.size(); ++i)
            Declare(QLatin1String(builtins[i].Name), {TSymbol::Builtin, int(i), builtins[i].Result}, outside);
        Declare(QStringLiteral("False"), {TSymbol::Constant, 0, TScriptType::Boolean, false}, outside);
        Declare(QStringLiteral("True"), {TSymbol::Constant, 0, TScriptType::Boolean, true}, outside);
        for (std::size_t i = 0; i < std::size(StandardNames); ++i)
            Declare(QLatin1String(StandardNames[i].Name), {TSymbol::Standard, int(i)}, outside);
        FProcedures = &procedures;
        for (std::size_t i = 0; i < procedures.size(); ++i)
            Declare(procedures[i].Name, {TSymbol::Procedure, int(i)}, outside);
    }

    // Returns a reference into the table. It stays usable during statement parsing because names
    // are added only in DeclareStandardNames and the var and const sections.
    const TSymbol& Resolve(const TPascalToken& token) const
    {
        const auto found = FSymbols.constFind(token.Text.toLower());
        if (found == FSymbols.constEnd())
            Fail(token.Position, Format(QStringLiteral("Undeclared identifier: '%s'"), {token.Text}));
        return *found;
    }

    // string is a keyword, while Integer and Boolean are plain identifiers matched in any case;
    // every other name fails.
    TScriptType ParseType()
    {
        if (IsKeyword("string")) {
            Next();
            return TScriptType::String;
        }
        if (Current().Kind != TTokenKind::Identifier)
            Unexpected(QStringLiteral("Type"));
        const QString name = Current().Text;
        const QString lower = name.toLower();
        std::optional<TScriptType> type;
        if (lower == u"integer")
            type = TScriptType::Integer;
        else if (lower == u"boolean")
            type = TScriptType::Boolean;
        else
            Fail(Current().Position, Format(QStringLiteral("Type '%s' is not supported"), {name}));
        Next();
        // Reached only with type set, since Fail does not return.
        return *type;
    }

    // Reads one or more a, b: Type; groups and stops at the first token that is not an identifier.
    // Each name takes the next slot, so var i, j: Integer; s: string; gives slots 0, 1 and 2
    // holding 0, 0 and an empty string.
    void ParseVarSection()
    {
        ExpectKeyword("var");
        do {
            // The token is copied before it is consumed, so a redeclaration error can point at
            // this name.
            std::vector<TPascalToken> names{Current()};
            ExpectIdentifier();
            while (IsSymbol(",")) {
                Next();
                names.push_back(Current());
                ExpectIdentifier();
            }
            ExpectSymbol(":");
            const TScriptType type = ParseType();
            ExpectSymbol(";");
            for (const TPascalToken& name : names) {
                Declare(name.Text, {TSymbol::Variable, int(FProgram.Variables.size()), type}, name.Position);
                FProgram.Variables.push_back(InitialValue(type));
            }
        } while (Current().Kind == TTokenKind::Identifier);
    }

    // The starting value of each slot: an empty string, False or 0.
    static TScriptValue InitialValue(TScriptType type)
    {
        switch (type) {
        case TScriptType::String:
            return QString();
        case TScriptType::Boolean:
            return false;
        case TScriptType::Integer:
            break;
        }
        return int32_t(0);
    }

    // A leaf gets depth 1 and every parent one more than its deepest child; the first node past
    // MaxScriptNesting fails at its own position.
    template <typename TNode>
    void CheckDepth(TNode& node, int childDepth) const
    {
        node.Depth = childDepth + 1;
        if (node.Depth > MaxScriptNesting)
            FailNesting(node.Position);
    }

    // Untyped constants take the type of their value; a typed one must have
    // a value of its type. Both are read-only.
    void ParseConstSection()
    {
        // Accepts N = 10; and N: Integer = 10;. The value is computed at once and declared only
        // after the ';', so a constant can use earlier constants but not itself; a self-reference
        // fails as undeclared.
        ExpectKeyword("const");
        do {
            const TPascalToken name = Current();
            ExpectIdentifier();
            std::optional<TScriptType> declared;
            if (IsSymbol(":")) {
                Next();
                declared = ParseType();
            }
            ExpectSymbol("=");
            const TSourcePosition at = Current().Position;
            TConstant constant = ParseConstant();
            if (declared && *declared != constant.Type)
                FailTypes(at, *declared, constant.Type);
            ExpectSymbol(";");
            Declare(name.Text, {TSymbol::Constant, 0, constant.Type, std::move(constant.Value)}, name.Position);
        } while (Current().Kind == TTokenKind::Identifier);
    }

    // An expression that reads no variable, evaluated here.
    TConstant ParseConstant()
    {
        // ParseName raises FVariableReads for every variable it reads, so any change across the
        // parse means the expression depends on a variable.
        const int variableReads = FVariableReads;
        const TSourcePosition at = Current().Position;
        const auto expression = ParseExpression();
        if (FVariableReads != variableReads)
            Fail(at, QStringLiteral("Constant expression expected"));
        // Dereferences FBudget, which is why a constant needs a program parse; a declaration parse
        // never gets here.
        return {EvaluateConstant(*expression, *FBudget), expression->Type};
    }

    // Statements -----------------------------------------------------------

    // Null for an empty statement.
    std::unique_ptr<TStmt> ParseStatement()
    {
        // Returns null at end, until, else, ';' and end of text, so begin end and a;; hold empty
        // statements. Any other unexpected token is an error.
        TNesting nesting(*this);
        const TPascalToken& token = Current();
        if (token.Kind == TTokenKind::Identifier)
            return ParseNamedStatement();
        if (token.Kind == TTokenKind::Keyword) {
            if (token.Text == u"begin")
                return ParseCompound();
            if (token.Text == u"if")
                return ParseIf();
            if (token.Text == u"case")
                return ParseCase();
            if (token.Text == u"while")
                return ParseWhile();
            if (token.Text == u"repeat")
                return ParseRepeat();
            if (token.Text == u"for")
                return ParseFor();
            if (token.Text == u"end" || token.Text == u"until" || token.Text == u"else")
                return nullptr;
        }
        if (IsSymbol(";") || token.Kind == TTokenKind::EndOfText)
            return nullptr;
        Unexpected(QStringLiteral("Statement"));
    }

    // Takes the position of the current token, so it is called before the statement's first
    // keyword is consumed.
    std::unique_ptr<TStmt> NewStatement(TStmtKind kind)
    {
        auto statement = std::make_unique<TStmt>();
        statement->Kind = kind;
        statement->Position = Current().Position;
        return statement;
    }

    // Sets the statement's depth from its parts.
    void Finish(TStmt& statement) const
    {
        int depth = 0;
        for (const auto& expression : statement.Expressions)
            depth = std::max(depth, expression->Depth);
        for (const auto& part : statement.Body) {
            if (part)
                depth = std::max(depth, part->Depth);
        }
        CheckDepth(statement, depth);
    }

    // Null statements are left out. For begin a := 1; end, the ';' leads to a null statement at
    // end, no ';' follows, and end is then expected.
    void ParseStatementList(TStmt& into, const char* terminator)
    {
        for (;;) {
            if (auto statement = ParseStatement())
                into.Body.push_back(std::move(statement));
            if (!IsSymbol(";"))
                break;
            Next();
        }
        ExpectKeyword(terminator);
    }

    std::unique_ptr<TStmt> ParseCompound()
    {
        auto statement = NewStatement(TStmtKind::Compound);
        ExpectKeyword("begin");
        ParseStatementList(*statement, "end");
        Finish(*statement);
        return statement;
    }

    std::unique_ptr<TExpr> ParseCondition()
    {
        const TSourcePosition at = Current().Position;
        auto condition = ParseExpression();
        if (condition->Type != TScriptType::Boolean)
            Fail(at, QStringLiteral("Type of expression must be Boolean"));
        return condition;
    }

    // An "else if" joins the chain instead of nesting in it.
    std::unique_ptr<TStmt> ParseIf()
    {
        // Expressions[k] is condition k and Body[k] its branch, and Body holds one extra entry:
        // the final else or null. So if a then x else if b then y else z gives {a, b} and {x, y,
        // z}, while if a then x gives {a} and {x, null}.
        auto statement = NewStatement(TStmtKind::If);
        for (;;) {
            ExpectKeyword("if");
            statement->Expressions.push_back(ParseCondition());
            ExpectKeyword("then");
            statement->Body.push_back(ParseStatement());
            if (!IsKeyword("else")) {
                statement->Body.push_back(nullptr);
                break;
            }
            Next();
            if (!IsKeyword("if")) {
                statement->Body.push_back(ParseStatement());
                break;
            }
        }
        Finish(*statement);
        return statement;
    }

    // case Selector of Labels: Statement; ... [else Statements] end
    std::unique_ptr<TStmt> ParseCase()
    {
        // The selector must be Integer or Boolean. Body holds one statement per arm in order, then
        // the else part as a Compound, or null. Labels end up sorted by Low, and any overlap is
        // rejected.
        auto statement = NewStatement(TStmtKind::Case);
        ExpectKeyword("case");
        const TSourcePosition at = Current().Position;
        statement->Expressions.push_back(ParseExpression());
        const TScriptType type = statement->Expressions[0]->Type;
        if (type == TScriptType::String)
            Fail(at, QStringLiteral("Ordinal expression expected"));
        ExpectKeyword("of");
        // One source position per label, in the order they were read, parallel to Labels until
        // sorting reorders them.
        std::vector<TSourcePosition> places;
        do {
            ParseCaseLabels(*statement, type, places);
            ExpectSymbol(":");
            statement->Body.push_back(ParseStatement());
            if (!IsSymbol(";"))
                break;
            Next();
        } while (!IsKeyword("else") && !IsKeyword("end"));
        if (IsKeyword("else")) {
            Next();
            auto otherwise = NewStatement(TStmtKind::Compound);
            ParseStatementList(*otherwise, "end");
            Finish(*otherwise);
            statement->Body.push_back(std::move(otherwise));
        } else {
            ExpectKeyword("end");
            statement->Body.push_back(nullptr);
        }
        SortCaseLabels(*statement, places);
        Finish(*statement);
        return statement;
    }

    // The labels of one arm: constants and ranges of them, split by commas.
    void ParseCaseLabels(TStmt& statement, TScriptType type, std::vector<TSourcePosition>& places)
    {
        // The Body size before this arm's statement is pushed, so it is exactly that statement's
        // index.
        const int arm = int(statement.Body.size());
        for (;;) {
            places.push_back(Current().Position);
            const int64_t low = CaseValue(type);
            int64_t high = low;
            if (IsSymbol("..")) {
                Next();
                const TSourcePosition at = Current().Position;
                high = CaseValue(type);
                // A range such as 5..3 is rejected at its upper limit.
                if (high < low)
                    Fail(at, QStringLiteral("High range limit < low range limit"));
            }
            statement.Labels.push_back({low, high, arm});
            if (!IsSymbol(","))
                return;
            Next();
        }
    }

    // Reads a constant of the selector's type and returns it as a number, with False as 0 and True
    // as 1. String selectors are refused earlier, so only bool and int32_t values reach the final
    // get.
    int64_t CaseValue(TScriptType type)
    {
        const TSourcePosition at = Current().Position;
        const TConstant constant = ParseConstant();
        if (constant.Type != type)
            Fail(at, QStringLiteral("Constant and CASE types do not match"));
        if (const bool* flag = std::get_if<bool>(&constant.Value))
            return int64_t(*flag);
        return std::get<int32_t>(constant.Value);
    }

    // Sorted for the search at run time; a value may lead to one arm only.
    void SortCaseLabels(TStmt& statement, const std::vector<TSourcePosition>& places) const
    {
        // Sorts label indexes by Low and compares each label with the one before it. If no
        // neighbours overlap, each High is below the next Low, so every label is disjoint. With
        // 1..5 read first and 3 read second, 3 <= 5 fails at the position of whichever label came
        // later in the text.
        std::vector<std::size_t> order(statement.Labels.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto& labels = statement.Labels;
        std::sort(order.begin(), order.end(),
                  [&labels](std::size_t a, std::size_t b) { return labels[a].Low < labels[b].Low; });
        std::vector<TCaseLabel> sorted;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && labels[order[i]].Low <= labels[order[i - 1]].High)
                Fail(places[std::max(order[i], order[i - 1])], QStringLiteral("Duplicate case label"));
            sorted.push_back(labels[order[i]]);
        }
        statement.Labels = std::move(sorted);
    }

    // The body of a loop, where Break and Continue may stand.
    std::unique_ptr<TStmt> ParseLoopBody()
    {
        // FLoops counts enclosing loops so that Break and Continue can be checked; it is raised
        // only while the body is being read.
        ++FLoops;
        auto body = ParseStatement();
        --FLoops;
        return body;
    }

    std::unique_ptr<TStmt> ParseWhile()
    {
        auto statement = NewStatement(TStmtKind::While);
        ExpectKeyword("while");
        statement->Expressions.push_back(ParseCondition());
        ExpectKeyword("do");
        statement->Body.push_back(ParseLoopBody());
        Finish(*statement);
        return statement;
    }

    std::unique_ptr<TStmt> ParseRepeat()
    {
        // The statements go directly into Body. The until condition is read after FLoops is
        // lowered, so it is not inside the loop.
        auto statement = NewStatement(TStmtKind::Repeat);
        ExpectKeyword("repeat");
        ++FLoops;
        ParseStatementList(*statement, "until");
        --FLoops;
        statement->Expressions.push_back(ParseCondition());
        Finish(*statement);
        return statement;
    }

    // Parses an expression and demands that its type be Integer.
    std::unique_ptr<TExpr> ParseInteger()
    {
        const TSourcePosition at = Current().Position;
        auto expression = ParseExpression();
        if (expression->Type != TScriptType::Integer)
            Fail(at, Format(QStringLiteral("Incompatible types: 'Integer' and '%s'"), {ScriptTypeName(expression->Type)}));
        return expression;
    }

    // Expressions holds the start and end values, Index the counter's slot and Downto the
    // direction. The counter must be an Integer variable that no enclosing for loop is already
    // running.
    std::unique_ptr<TStmt> ParseFor()
    {
        auto statement = NewStatement(TStmtKind::For);
        ExpectKeyword("for");
        const TPascalToken name = Current();
        ExpectIdentifier();
        const TSymbol& symbol = Resolve(name);
        if (symbol.Kind != TSymbol::Variable || symbol.Type != TScriptType::Integer)
            Fail(name.Position, QStringLiteral("For loop control variable must be an Integer variable"));
        CheckAssignable(symbol, name);
        statement->Index = symbol.Index;
        ExpectSymbol(":=");
        statement->Expressions.push_back(ParseInteger());
        // Exactly one of to and downto is consumed by the Next that follows.
        if (IsKeyword("downto"))
            statement->Downto = true;
        else if (!IsKeyword("to"))
            Unexpected(QStringLiteral("'to' or 'downto'"));
        Next();
        statement->Expressions.push_back(ParseInteger());
        ExpectKeyword("do");
        // The counter is ours while the loop runs: the body may read it only.
        FLoopVariables.push_back(symbol.Index);
        statement->Body.push_back(ParseLoopBody());
        FLoopVariables.pop_back();
        Finish(*statement);
        return statement;
    }

    // Fails when the slot is the counter of any enclosing for loop, including loops further out.
    void CheckAssignable(const TSymbol& symbol, const TPascalToken& name) const
    {
        if (std::find(FLoopVariables.begin(), FLoopVariables.end(), symbol.Index) != FLoopVariables.end())
            Fail(name.Position, Format(QStringLiteral("Assignment to for loop variable '%s'"), {name.Text}));
    }

    // Variables become assignments. For any other name, a following ':=' gets a message saying
    // what the name is. Procedures become Call statements, standard names go to their own parser,
    // builtins fail because their result would be lost, and only constants fall through to the
    // last line.
    std::unique_ptr<TStmt> ParseNamedStatement()
    {
        const TPascalToken name = Current();
        const TSymbol& symbol = Resolve(name);
        if (symbol.Kind == TSymbol::Variable)
            return ParseAssignment(name, symbol);
        // Safe to look one token ahead, because the current token is an identifier and the final
        // token is EndOfText.
        if (FTokens[FPos + 1].Kind == TTokenKind::Symbol && FTokens[FPos + 1].Text == u":=")
            FailAssignment(name, symbol);
        switch (symbol.Kind) {
        case TSymbol::Procedure: {
            auto statement = NewStatement(TStmtKind::Call);
            Next();
            statement->Index = symbol.Index;
            const TScriptProcedure& procedure = (*FProcedures)[std::size_t(symbol.Index)];
            statement->Expressions = ParseArguments(procedure.Name, procedure.Parameters, name.Position);
            Finish(*statement);
            return statement;
        }
        case TSymbol::Standard:
            return ParseStandardStatement(name, StandardNames[symbol.Index]);
        case TSymbol::Builtin:
            Fail(name.Position, Format(QStringLiteral("The result of function '%s' is not used"), {name.Text}));
        default:
            break;
        }
        // Any constant, such as True standing alone, reaches this line.
        Fail(name.Position, Format(QStringLiteral("Left side cannot be assigned to: '%s' is a constant"), {name.Text}));
    }

    // Says what the name on the left of ":=" is instead of a variable.
    [[noreturn]] void FailAssignment(const TPascalToken& name, const TSymbol& symbol) const
    {
        // The default constant covers the one kind that remains, since variables never reach this
        // method.
        const char* what = "constant";
        if (symbol.Kind == TSymbol::Builtin)
            what = "function";
        else if (symbol.Kind == TSymbol::Procedure || symbol.Kind == TSymbol::Standard)
            what = "procedure";
        Fail(name.Position, Format(QStringLiteral("Left side cannot be assigned to: '%s' is a %s"),
                                   {name.Text, QLatin1String(what)}));
    }

    // Inc and Dec are handed to ParseIncrement. Break and Continue must sit inside a loop, and
    // Exit may appear anywhere. All three accept only an empty (), and the canonical spelling of
    // the name is used in messages.
    std::unique_ptr<TStmt> ParseStandardStatement(const TPascalToken& name, const TStandardName& standard)
    {
        const QString canonical = QLatin1String(standard.Name);
        TStmtKind kind = TStmtKind::Exit;
        switch (standard.Kind) {
        case TStandard::Inc:
        case TStandard::Dec:
            Next();
            return ParseIncrement(name, standard.Kind == TStandard::Dec);
        case TStandard::Break:
        case TStandard::Continue:
            if (FLoops == 0)
                Fail(name.Position, Format(QStringLiteral("%s outside of a loop"), {canonical}));
            kind = standard.Kind == TStandard::Break ? TStmtKind::Break : TStmtKind::Continue;
            break;
        case TStandard::Exit:
            break;
        }
        auto statement = NewStatement(kind);
        Next();
        ParseArguments(canonical, {}, name.Position);
        Finish(*statement);
        return statement;
    }

    // Inc(Variable[, Amount]) and Dec: the assignment Variable := Variable
    // + Amount (or - Amount), overflow checked at the name.
    std::unique_ptr<TStmt> ParseIncrement(const TPascalToken& name, bool decrement)
    {
        // NewStatement has taken the position of the '(' because the name is already consumed, so
        // the next line moves it back to the name. Inc(i, 2) becomes i := i + 2, built as a chain
        // with every position at Inc.
        auto statement = NewStatement(TStmtKind::Assign);
        statement->Position = name.Position;
        ExpectSymbol("(");
        const TPascalToken target = Current();
        // The identifier test short-circuits, so Resolve only runs on a name; an undeclared one
        // fails inside Resolve.
        if (target.Kind != TTokenKind::Identifier || Resolve(target).Kind != TSymbol::Variable)
            Fail(target.Position, QStringLiteral("Variable identifier expected"));
        const TSymbol& symbol = Resolve(target);
        if (symbol.Type != TScriptType::Integer)
            Fail(target.Position, QStringLiteral("Integer variable expected"));
        CheckAssignable(symbol, target);
        Next();
        auto variable = MakeNode(TExprKind::Variable, TScriptType::Integer, target.Position, {});
        variable->Index = symbol.Index;
        std::unique_ptr<TExpr> amount;
        if (IsSymbol(",")) {
            Next();
            amount = ParseInteger();
        } else {
            // The default amount of 1 is placed at the name.
            amount = MakeLiteral(int32_t(1), TScriptType::Integer, name.Position);
        }
        ExpectSymbol(")");
        statement->Index = symbol.Index;
        statement->Expressions.push_back(AppendToChain(name.Position, std::move(variable), false, std::move(amount),
                                                       decrement ? TExprKind::Subtract : TExprKind::Add));
        Finish(*statement);
        return statement;
    }

    // The value's type must match the variable's type exactly, since no conversion is done. s[i]
    // := ... gets its own message.
    std::unique_ptr<TStmt> ParseAssignment(const TPascalToken& name, const TSymbol& symbol)
    {
        auto statement = NewStatement(TStmtKind::Assign);
        CheckAssignable(symbol, name);
        Next();
        if (IsSymbol("[") && symbol.Type == TScriptType::String)
            Fail(Current().Position, QStringLiteral("Assigning a character of a string is not supported"));
        statement->Index = symbol.Index;
        ExpectSymbol(":=");
        const TSourcePosition at = Current().Position;
        auto value = ParseExpression();
        if (value->Type != symbol.Type)
            FailTypes(at, symbol.Type, value->Type);
        statement->Expressions.push_back(std::move(value));
        Finish(*statement);
        return statement;
    }

    // The brackets are optional, so Name alone equals Name(). The count is checked first at the
    // name, then each type at its own argument. Show(1) against {Integer, String} fails with 2
    // expected, 1 given.
    std::vector<std::unique_ptr<TExpr>> ParseArguments(
        const QString& name, const std::vector<TScriptType>& parameters, TSourcePosition at)
    {
        std::vector<std::unique_ptr<TExpr>> arguments;
        std::vector<TSourcePosition> places;
        if (IsSymbol("(")) {
            Next();
            if (!IsSymbol(")")) {
                for (;;) {
                    places.push_back(Current().Position);
                    arguments.push_back(ParseExpression());
                    if (!IsSymbol(","))
                        break;
                    Next();
                }
            }
            ExpectSymbol(")");
        }
        if (arguments.size() != parameters.size())
            Fail(at, Format(QStringLiteral("Wrong number of arguments for '%s': %d expected, %d given"),
                            {name, int64_t(parameters.size()), int64_t(arguments.size())}));
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i]->Type != parameters[i])
                Fail(places[i], Format(QStringLiteral("Argument %d of '%s' must be %s, not %s"),
                                       {int64_t(i + 1), name, ScriptTypeName(parameters[i]),
                                        ScriptTypeName(arguments[i]->Type)}));
        }
        return arguments;
    }

    // Expressions ----------------------------------------------------------

    [[noreturn]] void FailTypes(TSourcePosition at, TScriptType left, TScriptType right) const
    {
        Fail(at, Format(QStringLiteral("Incompatible types: '%s' and '%s'"),
                        {ScriptTypeName(left), ScriptTypeName(right)}));
    }

    // Moves the operands in and sets the node's depth from the deepest of them.
    std::unique_ptr<TExpr> MakeNode(TExprKind kind, TScriptType type, TSourcePosition at,
                                    std::vector<std::unique_ptr<TExpr>> operands) const
    {
        auto node = std::make_unique<TExpr>();
        node->Kind = kind;
        node->Type = type;
        node->Position = at;
        int depth = 0;
        for (const auto& operand : operands)
            depth = std::max(depth, operand->Depth);
        node->Operands = std::move(operands);
        CheckDepth(*node, depth);
        return node;
    }

    std::unique_ptr<TExpr> MakeBinary(TExprKind kind, TScriptType type, TSourcePosition at,
                                      std::unique_ptr<TExpr> left, std::unique_ptr<TExpr> right) const
    {
        std::vector<std::unique_ptr<TExpr>> operands;
        operands.push_back(std::move(left));
        operands.push_back(std::move(right));
        return MakeNode(kind, type, at, std::move(operands));
    }

    std::unique_ptr<TExpr> MakeLiteral(TScriptValue value, TScriptType type, TSourcePosition at) const
    {
        auto node = MakeNode(TExprKind::Literal, type, at, {});
        node->Value = std::move(value);
        return node;
    }

    // Allows at most one relational operator; in a < b < c, the second '<' is left to the caller.
    // Both sides must have the same type, and the result is Boolean.
    std::unique_ptr<TExpr> ParseExpression()
    {
        TNesting nesting(*this);
        auto left = ParseSimpleExpression();
        static const std::pair<const char*, TExprKind> relations[] = {
            {"=", TExprKind::Equal},  {"<>", TExprKind::NotEqual},     {"<", TExprKind::Less},
            {"<=", TExprKind::LessEqual}, {">", TExprKind::Greater}, {">=", TExprKind::GreaterEqual},
        };
        for (const auto& [symbol, kind] : relations) {
            if (IsSymbol(symbol)) {
                const TSourcePosition at = Current().Position;
                Next();
                auto right = ParseSimpleExpression();
                if (left->Type != right->Type)
                    FailTypes(at, left->Type, right->Type);
                return MakeBinary(kind, TScriptType::Boolean, at, std::move(left), std::move(right));
            }
        }
        return left;
    }

    // A run of "+", "-" and "or" is one chain, however long.
    std::unique_ptr<TExpr> ParseSimpleExpression()
    {
        // Folds a run into a single Chain node: a + b - c becomes operands {a, b, c} with
        // operators {Add, Subtract}. The chain is one level deeper than its deepest operand,
        // rather than one level per operator. '+' also concatenates strings, '-' is Integer only,
        // and or is bitwise on Integers and logical on Booleans.
        auto chain = ParseTerm();
        for (bool started = false;; started = true) {
            const TSourcePosition at = Current().Position;
            std::optional<TExprKind> integerKind;
            std::optional<TExprKind> otherKind;
            // Only '+' and or set otherKind; for '+' the other type is String, and or overrides it
            // with Boolean.
            TScriptType otherType = TScriptType::String;
            if (IsSymbol("+")) {
                integerKind = TExprKind::Add;
                otherKind = TExprKind::Concat;
            } else if (IsSymbol("-")) {
                integerKind = TExprKind::Subtract;
            } else if (IsKeyword("or")) {
                integerKind = TExprKind::BitOr;
                otherKind = TExprKind::Or;
                otherType = TScriptType::Boolean;
            } else {
                return chain;
            }
            Next();
            auto right = ParseTerm();
            const TExprKind kind = OperationKind(at, *chain, *right, integerKind, otherKind, otherType);
            chain = AppendToChain(at, std::move(chain), started, std::move(right), kind);
        }
    }

    // A run of "*", "div", "mod" and "and" is one chain, however long.
    std::unique_ptr<TExpr> ParseTerm()
    {
        // Works the same way as ParseSimpleExpression: '*', div and mod take Integers only, while
        // and is bitwise on Integers and logical on Booleans.
        auto chain = ParseFactor();
        for (bool started = false;; started = true) {
            const TSourcePosition at = Current().Position;
            std::optional<TExprKind> integerKind;
            std::optional<TExprKind> booleanKind;
            if (IsSymbol("*")) {
                integerKind = TExprKind::Multiply;
            } else if (IsKeyword("div")) {
                integerKind = TExprKind::IntDiv;
            } else if (IsKeyword("mod")) {
                integerKind = TExprKind::Mod;
            } else if (IsKeyword("and")) {
                integerKind = TExprKind::BitAnd;
                booleanKind = TExprKind::And;
            } else {
                return chain;
            }
            Next();
            auto right = ParseFactor();
            const TExprKind kind =
                OperationKind(at, *chain, *right, integerKind, booleanKind, TScriptType::Boolean);
            chain = AppendToChain(at, std::move(chain), started, std::move(right), kind);
        }
    }

    // The operation of a binary operator on two Integers, or on two values
    // of otherType where the operator has a meaning for them.
    TExprKind OperationKind(TSourcePosition at, const TExpr& left, const TExpr& right,
                            std::optional<TExprKind> integerKind, std::optional<TExprKind> otherKind,
                            TScriptType otherType) const
    {
        // Every caller sets integerKind. 'a' - 'b' fails because '-' has no string kind, and True
        // + False fails because '+' has meaning only for Strings besides Integers.
        if (left.Type != right.Type)
            FailTypes(at, left.Type, right.Type);
        if (left.Type == TScriptType::Integer)
            return *integerKind;
        if (otherKind && left.Type == otherType)
            return *otherKind;
        Fail(at, QStringLiteral("Operator not applicable to this operand type"));
    }

    // Adds the operator and its right operand to the chain that left is when
    // started, else to a new chain beginning with left. A chain is one level
    // deeper than its deepest operand.
    std::unique_ptr<TExpr> AppendToChain(TSourcePosition at, std::unique_ptr<TExpr> left, bool started,
                                         std::unique_ptr<TExpr> right, TExprKind kind) const
    {
        // A started chain grows one level only when the new operand is as deep as the chain
        // itself. For a + b at depth 2, adding x * y at depth 2 makes the chain depth 3.
        std::unique_ptr<TExpr> chain = std::move(left);
        if (!started) {
            const TScriptType type = chain->Type;
            std::vector<std::unique_ptr<TExpr>> operands;
            operands.push_back(std::move(chain));
            // A new chain takes the position of its first operator.
            chain = MakeNode(TExprKind::Chain, type, at, std::move(operands));
        }
        if (right->Depth + 1 > chain->Depth)
            CheckDepth(*chain, right->Depth);
        chain->Operands.push_back(std::move(right));
        chain->Operators.push_back({kind, at});
        return chain;
    }

    std::unique_ptr<TExpr> ParseFactor() { return ParseIndexes(ParseOperand()); }

    // A literal above HighestInteger fails here. A bracketed expression is returned without a node
    // of its own, and its recursion is bounded by the TNesting in ParseExpression.
    std::unique_ptr<TExpr> ParseOperand()
    {
        const TPascalToken& token = Current();
        const TSourcePosition at = token.Position;
        switch (token.Kind) {
        case TTokenKind::Integer: {
            if (token.Number > HighestInteger)
                Fail(at, QStringLiteral("Integer constant too large"));
            const int32_t value = int32_t(token.Number);
            Next();
            return MakeLiteral(value, TScriptType::Integer, at);
        }
        case TTokenKind::String: {
            QString value = token.String;
            Next();
            return MakeLiteral(std::move(value), TScriptType::String, at);
        }
        case TTokenKind::Identifier:
            return ParseName();
        case TTokenKind::Symbol:
            if (IsSymbol("(")) {
                Next();
                auto inner = ParseExpression();
                ExpectSymbol(")");
                return inner;
            }
            if (IsSymbol("-") || IsSymbol("+"))
                return ParseSign();
            break;
        case TTokenKind::Keyword:
            if (IsKeyword("not"))
                return ParseNot();
            break;
        case TTokenKind::EndOfText:
            break;
        }
        Unexpected(QStringLiteral("Expression"));
    }

    // Text[Place]: the character at the 1-based place, itself a text of one
    // character that cannot be indexed again.
    std::unique_ptr<TExpr> ParseIndexes(std::unique_ptr<TExpr> operand)
    {
        // Only a String may be indexed, and not an Index node again, so s[1][1] fails. A literal
        // place below 1, such as s[0] or s[-1], is rejected while parsing.
        while (IsSymbol("[")) {
            const TSourcePosition at = Current().Position;
            if (operand->Type != TScriptType::String || operand->Kind == TExprKind::Index)
                Fail(at, QStringLiteral("Illegal qualifier"));
            Next();
            const TSourcePosition placeAt = Current().Position;
            auto place = ParseInteger();
            // ParseInteger has made the place an Integer, so a literal here holds an int32_t.
            if (place->Kind == TExprKind::Literal && std::get<int32_t>(place->Value) < 1)
                Fail(placeAt, QStringLiteral("Range check error"));
            ExpectSymbol("]");
            operand = MakeBinary(TExprKind::Index, TScriptType::String, at, std::move(operand), std::move(place));
        }
        return operand;
    }

    // The sign applies to one factor, so -a * b means (-a) * b. Unary plus only checks for an
    // Integer and returns the operand unchanged.
    std::unique_ptr<TExpr> ParseSign()
    {
        TNesting nesting(*this);
        const TSourcePosition at = Current().Position;
        const bool negate = IsSymbol("-");
        Next();
        // The lowest Integer is only written as a negated constant.
        if (negate && Current().Kind == TTokenKind::Integer) {
            const int32_t value = int32_t(-Current().Number);
            Next();
            return MakeLiteral(value, TScriptType::Integer, at);
        }
        auto operand = ParseFactor();
        if (operand->Type != TScriptType::Integer)
            Fail(at, QStringLiteral("Operator not applicable to this operand type"));
        if (!negate)
            return operand;
        std::vector<std::unique_ptr<TExpr>> operands;
        operands.push_back(std::move(operand));
        return MakeNode(TExprKind::Negate, TScriptType::Integer, at, std::move(operands));
    }

    // On a Boolean this is logical not, on an Integer bitwise not, and a String is rejected.
    std::unique_ptr<TExpr> ParseNot()
    {
        TNesting nesting(*this);
        const TSourcePosition at = Current().Position;
        Next();
        auto operand = ParseFactor();
        if (operand->Type == TScriptType::String)
            Fail(at, QStringLiteral("Operator not applicable to this operand type"));
        const TScriptType type = operand->Type;
        std::vector<std::unique_ptr<TExpr>> operands;
        operands.push_back(std::move(operand));
        return MakeNode(type == TScriptType::Boolean ? TExprKind::Not : TExprKind::BitNot, type, at,
                        std::move(operands));
    }

    // The name is consumed before any arguments are read. A variable read is counted for
    // ParseConstant, a constant becomes a copy of its stored value, a builtin becomes a node typed
    // by its result, and procedures and standard names have no value.
    std::unique_ptr<TExpr> ParseName()
    {
        const TPascalToken name = Current();
        const TSymbol& symbol = Resolve(name);
        Next();
        switch (symbol.Kind) {
        case TSymbol::Variable: {
            ++FVariableReads;
            auto node = MakeNode(TExprKind::Variable, symbol.Type, name.Position, {});
            node->Index = symbol.Index;
            return node;
        }
        case TSymbol::Constant:
            return MakeLiteral(symbol.Value, symbol.Type, name.Position);
        case TSymbol::Builtin: {
            const TScriptBuiltin& builtin = ScriptBuiltins()[std::size_t(symbol.Index)];
            auto node = MakeNode(TExprKind::Builtin, builtin.Result, name.Position,
                                 ParseArguments(QLatin1String(builtin.Name), builtin.Parameters, name.Position));
            node->Index = symbol.Index;
            return node;
        }
        case TSymbol::Procedure:
        case TSymbol::Standard:
            break;
        }
        Fail(name.Position, Format(QStringLiteral("Procedure '%s' has no value"), {name.Text}));
    }

    // Ends with EndOfText; Current relies on that last token.
    std::vector<TPascalToken> FTokens;
    // Index of the current token, never past the last one.
    std::size_t FPos = 0;
    // One flat scope, keyed by lower-case name.
    QHash<QString, TSymbol> FSymbols;
    // Set by DeclareStandardNames; it stays null in a declaration parse.
    const std::vector<TScriptProcedure>* FProcedures = nullptr;
    // Slots of the counters of the enclosing for loops, innermost last.
    std::vector<int> FLoopVariables;
    int FLoops = 0;          // loops around the statement being read
    int FVariableReads = 0;  // how many variables the expressions read
    // Null only in a declaration parse, which never evaluates a constant.
    TScriptBudget* FBudget;
    // The current recursion depth, kept by TNesting.
    int FNesting = 0;
    // The var sections fill in the variables and ParseProgram sets Main before moving it out.
    TPascalProgram FProgram;
};

} // namespace

// One budget covers the lexing, the parsing and the evaluation of constants.
TPascalProgram ParsePascalProgram(const QStringList& lines, const std::vector<TScriptProcedure>& procedures,
                                  TScriptBudget& budget)
{
    return TParser(TokenizePascal(lines, &budget), &budget).ParseProgram(procedures);
}

// The declaration is read as a single line with no budget.
TScriptProcedure ParseProcedureDeclaration(const QString& declaration)
{
    return TParser(TokenizePascal({declaration}), nullptr).ParseDeclaration();
}
