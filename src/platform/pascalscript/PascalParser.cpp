#include "platform/pascalscript/PascalParser.h"

#include "platform/pascalscript/PascalBuiltins.h"
#include "platform/pascalscript/PascalLexer.h"
#include "platform/text/TextUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

constexpr int64_t HighestInteger = 2147483647;

struct TSymbol {
    enum TKind { Variable, Procedure, Builtin, Constant } Kind;
    int Index = 0;
    TScriptType Type = TScriptType::Integer;
    bool Value = false;  // Constant
};

QString Quoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

class TParser {
public:
    explicit TParser(std::vector<TPascalToken> tokens) : FTokens(std::move(tokens)) {}

    TPascalProgram ParseProgram(const std::vector<TScriptProcedure>& procedures)
    {
        DeclareStandardNames(procedures);
        if (IsKeyword("program")) {
            Next();
            ExpectIdentifier();
            ExpectSymbol(";");
        }
        while (IsKeyword("var"))
            ParseVarSection();
        if (!IsKeyword("begin"))
            Unexpected(Quoted(QStringLiteral("begin")));
        FProgram.Main = ParseStatement();
        ExpectSymbol(".");
        // Whatever follows the final "end." is not part of the program.
        return std::move(FProgram);
    }

    TScriptProcedure ParseDeclaration()
    {
        TScriptProcedure procedure;
        ExpectKeyword("procedure");
        procedure.Name = ExpectIdentifier();
        if (IsSymbol("(")) {
            Next();
            for (;;) {
                int names = 1;
                ExpectIdentifier();
                while (IsSymbol(",")) {
                    Next();
                    ExpectIdentifier();
                    ++names;
                }
                ExpectSymbol(":");
                const TScriptType type = ParseType();
                procedure.Parameters.insert(procedure.Parameters.end(), std::size_t(names), type);
                if (!IsSymbol(";"))
                    break;
                Next();
            }
            ExpectSymbol(")");
        }
        ExpectSymbol(";");
        if (Current().Kind != TTokenKind::EndOfText)
            Unexpected(QStringLiteral("end of text"));
        return procedure;
    }

private:
    // Counts the parser's own recursion, which brackets and unary operators
    // deepen without adding to the tree.
    class TNesting {
    public:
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

    const TPascalToken& Current() const { return FTokens[FPos]; }
    void Next()
    {
        if (FPos + 1 < FTokens.size())
            ++FPos;
    }
    bool IsKeyword(const char* word) const
    {
        return Current().Kind == TTokenKind::Keyword && Current().Text == QLatin1String(word);
    }
    bool IsSymbol(const char* symbol) const
    {
        return Current().Kind == TTokenKind::Symbol && Current().Text == QLatin1String(symbol);
    }

    [[noreturn]] void Fail(TSourcePosition at, const QString& message) const
    {
        throw TScriptError{at.Line, at.Column, message};
    }
    [[noreturn]] void FailNesting(TSourcePosition at) const
    {
        Fail(at, Format(QStringLiteral("Nested deeper than %d levels"), {int64_t(MaxScriptNesting)}));
    }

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

    static bool IsSupportedKeyword(const QString& word)
    {
        static const QSet<QString> supported = {
            QStringLiteral("program"), QStringLiteral("var"),   QStringLiteral("begin"),  QStringLiteral("end"),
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

    void Declare(const QString& name, TSymbol symbol, TSourcePosition at)
    {
        const QString key = name.toLower();
        if (FSymbols.contains(key))
            Fail(at, Format(QStringLiteral("Identifier redeclared: '%s'"), {name}));
        FSymbols.insert(key, symbol);
    }

    void DeclareStandardNames(const std::vector<TScriptProcedure>& procedures)
    {
        const TSourcePosition outside{0, 0};
        const std::vector<TScriptBuiltin>& builtins = ScriptBuiltins();
        for (std::size_t i = 0; i < builtins.size(); ++i)
            Declare(QLatin1String(builtins[i].Name), {TSymbol::Builtin, int(i), builtins[i].Result}, outside);
        Declare(QStringLiteral("False"), {TSymbol::Constant, 0, TScriptType::Boolean, false}, outside);
        Declare(QStringLiteral("True"), {TSymbol::Constant, 0, TScriptType::Boolean, true}, outside);
        FProcedures = &procedures;
        for (std::size_t i = 0; i < procedures.size(); ++i)
            Declare(procedures[i].Name, {TSymbol::Procedure, int(i)}, outside);
    }

    const TSymbol& Resolve(const TPascalToken& token) const
    {
        const auto found = FSymbols.constFind(token.Text.toLower());
        if (found == FSymbols.constEnd())
            Fail(token.Position, Format(QStringLiteral("Undeclared identifier: '%s'"), {token.Text}));
        return *found;
    }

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
        return *type;
    }

    void ParseVarSection()
    {
        ExpectKeyword("var");
        do {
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

    template <typename TNode>
    void CheckDepth(TNode& node, int childDepth) const
    {
        node.Depth = childDepth + 1;
        if (node.Depth > MaxScriptNesting)
            FailNesting(node.Position);
    }

    // Statements -----------------------------------------------------------

    // Null for an empty statement.
    std::unique_ptr<TStmt> ParseStatement()
    {
        TNesting nesting(*this);
        const TPascalToken& token = Current();
        if (token.Kind == TTokenKind::Identifier)
            return ParseNamedStatement();
        if (token.Kind == TTokenKind::Keyword) {
            if (token.Text == u"begin")
                return ParseCompound();
            if (token.Text == u"if")
                return ParseIf();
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

    std::unique_ptr<TStmt> ParseIf()
    {
        auto statement = NewStatement(TStmtKind::If);
        ExpectKeyword("if");
        statement->Expressions.push_back(ParseCondition());
        ExpectKeyword("then");
        statement->Body.push_back(ParseStatement());
        if (IsKeyword("else")) {
            Next();
            statement->Body.push_back(ParseStatement());
        } else {
            statement->Body.push_back(nullptr);
        }
        Finish(*statement);
        return statement;
    }

    std::unique_ptr<TStmt> ParseWhile()
    {
        auto statement = NewStatement(TStmtKind::While);
        ExpectKeyword("while");
        statement->Expressions.push_back(ParseCondition());
        ExpectKeyword("do");
        statement->Body.push_back(ParseStatement());
        Finish(*statement);
        return statement;
    }

    std::unique_ptr<TStmt> ParseRepeat()
    {
        auto statement = NewStatement(TStmtKind::Repeat);
        ExpectKeyword("repeat");
        ParseStatementList(*statement, "until");
        statement->Expressions.push_back(ParseCondition());
        Finish(*statement);
        return statement;
    }

    std::unique_ptr<TExpr> ParseInteger()
    {
        const TSourcePosition at = Current().Position;
        auto expression = ParseExpression();
        if (expression->Type != TScriptType::Integer)
            Fail(at, Format(QStringLiteral("Incompatible types: 'Integer' and '%s'"), {ScriptTypeName(expression->Type)}));
        return expression;
    }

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
        if (IsKeyword("downto"))
            statement->Downto = true;
        else if (!IsKeyword("to"))
            Unexpected(QStringLiteral("'to' or 'downto'"));
        Next();
        statement->Expressions.push_back(ParseInteger());
        ExpectKeyword("do");
        // The counter is ours while the loop runs: the body may read it only.
        FLoopVariables.push_back(symbol.Index);
        statement->Body.push_back(ParseStatement());
        FLoopVariables.pop_back();
        Finish(*statement);
        return statement;
    }

    void CheckAssignable(const TSymbol& symbol, const TPascalToken& name) const
    {
        if (std::find(FLoopVariables.begin(), FLoopVariables.end(), symbol.Index) != FLoopVariables.end())
            Fail(name.Position, Format(QStringLiteral("Assignment to for loop variable '%s'"), {name.Text}));
    }

    std::unique_ptr<TStmt> ParseNamedStatement()
    {
        const TPascalToken name = Current();
        const TSymbol& symbol = Resolve(name);
        switch (symbol.Kind) {
        case TSymbol::Variable:
            return ParseAssignment(name, symbol);
        case TSymbol::Procedure: {
            auto statement = NewStatement(TStmtKind::Call);
            Next();
            statement->Index = symbol.Index;
            const TScriptProcedure& procedure = (*FProcedures)[std::size_t(symbol.Index)];
            statement->Expressions = ParseArguments(procedure.Name, procedure.Parameters, name.Position);
            Finish(*statement);
            return statement;
        }
        case TSymbol::Builtin:
            Fail(name.Position, Format(QStringLiteral("The result of function '%s' is not used"), {name.Text}));
        case TSymbol::Constant:
            break;
        }
        Fail(name.Position, QStringLiteral("Left side cannot be assigned to"));
    }

    std::unique_ptr<TStmt> ParseAssignment(const TPascalToken& name, const TSymbol& symbol)
    {
        auto statement = NewStatement(TStmtKind::Assign);
        CheckAssignable(symbol, name);
        Next();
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

    std::unique_ptr<TExpr> ParseSimpleExpression()
    {
        auto left = ParseTerm();
        for (;;) {
            const TSourcePosition at = Current().Position;
            std::optional<TExprKind> integerKind;
            std::optional<TExprKind> otherKind;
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
                return left;
            }
            Next();
            auto right = ParseTerm();
            left = MakeOperation(at, std::move(left), std::move(right), integerKind, otherKind, otherType);
        }
    }

    std::unique_ptr<TExpr> ParseTerm()
    {
        auto left = ParseFactor();
        for (;;) {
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
                return left;
            }
            Next();
            auto right = ParseFactor();
            left = MakeOperation(at, std::move(left), std::move(right), integerKind, booleanKind,
                                 TScriptType::Boolean);
        }
    }

    // A binary operation on two Integers, or on two values of otherType
    // where the operator has a meaning for them.
    std::unique_ptr<TExpr> MakeOperation(TSourcePosition at, std::unique_ptr<TExpr> left,
                                         std::unique_ptr<TExpr> right, std::optional<TExprKind> integerKind,
                                         std::optional<TExprKind> otherKind, TScriptType otherType) const
    {
        if (left->Type != right->Type)
            FailTypes(at, left->Type, right->Type);
        if (left->Type == TScriptType::Integer)
            return MakeBinary(*integerKind, TScriptType::Integer, at, std::move(left), std::move(right));
        if (otherKind && left->Type == otherType)
            return MakeBinary(*otherKind, otherType, at, std::move(left), std::move(right));
        Fail(at, QStringLiteral("Operator not applicable to this operand type"));
    }

    std::unique_ptr<TExpr> ParseFactor()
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

    std::unique_ptr<TExpr> ParseName()
    {
        const TPascalToken name = Current();
        const TSymbol& symbol = Resolve(name);
        Next();
        switch (symbol.Kind) {
        case TSymbol::Variable: {
            auto node = MakeNode(TExprKind::Variable, symbol.Type, name.Position, {});
            node->Index = symbol.Index;
            return node;
        }
        case TSymbol::Constant:
            return MakeLiteral(symbol.Value, TScriptType::Boolean, name.Position);
        case TSymbol::Builtin: {
            const TScriptBuiltin& builtin = ScriptBuiltins()[std::size_t(symbol.Index)];
            auto node = MakeNode(TExprKind::Builtin, builtin.Result, name.Position,
                                 ParseArguments(QLatin1String(builtin.Name), builtin.Parameters, name.Position));
            node->Index = symbol.Index;
            return node;
        }
        case TSymbol::Procedure:
            break;
        }
        Fail(name.Position, Format(QStringLiteral("Procedure '%s' has no value"), {name.Text}));
    }

    std::vector<TPascalToken> FTokens;
    std::size_t FPos = 0;
    QHash<QString, TSymbol> FSymbols;
    const std::vector<TScriptProcedure>* FProcedures = nullptr;
    std::vector<int> FLoopVariables;
    int FNesting = 0;
    TPascalProgram FProgram;
};

} // namespace

TPascalProgram ParsePascalProgram(const QStringList& lines, const std::vector<TScriptProcedure>& procedures)
{
    return TParser(TokenizePascal(lines)).ParseProgram(procedures);
}

TScriptProcedure ParseProcedureDeclaration(const QString& declaration)
{
    return TParser(TokenizePascal({declaration})).ParseDeclaration();
}
