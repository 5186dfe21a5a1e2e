#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

// The compiled form of a script: a tree in which every name is resolved to a
// variable slot, a registered procedure or a built-in function, and every
// expression carries its type, so that running it needs no look-up and no
// type test.

// The order matches the alternatives of TScriptValue.
enum class TScriptType { Integer, String, Boolean };

using TScriptValue = std::variant<int32_t, QString, bool>;
using TScriptArguments = std::vector<TScriptValue>;
using TScriptCallback = std::function<void(const TScriptArguments& arguments)>;

// The name of a type as scripts write it ("Integer", "string", "Boolean").
QString ScriptTypeName(TScriptType type);

// Deeper trees are refused, so that neither compiling nor running can
// exhaust the stack. A run of operators of one precedence and a chain of
// "else if" branches are one level each: they are kept flat.
constexpr int MaxScriptNesting = 200;
// The longest text a script may build, in characters.
constexpr int MaxScriptStringLength = 1024 * 1024;
QString StringTooLongMessage();

// A failure of compiling or running, at a 1-based line and column (columns
// in characters). Line 0 is a failure outside the script's text.
struct TScriptError {
    int Line = 0;
    int Column = 0;
    QString Message;

    // "Line %d, column %d: %s", or the bare message for line 0.
    QString Text() const;
};

struct TSourcePosition {
    int Line = 1;
    int Column = 1;
};

// A procedure the program offers to scripts, bound at compile time.
struct TScriptProcedure {
    QString Name;
    std::vector<TScriptType> Parameters;
    TScriptCallback Callback;
};

enum class TExprKind {
    Literal,
    Variable,
    Index,
    Negate,
    Add,
    Subtract,
    Multiply,
    IntDiv,
    Mod,
    BitAnd,
    BitOr,
    BitNot,
    Concat,
    Not,
    And,
    Or,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Builtin,
    Chain,
};

// One operator of a chain: it joins the value so far with the next operand.
// Add, Subtract, Multiply, IntDiv, Mod, BitAnd, BitOr, Concat, And or Or.
struct TChainOperator {
    TExprKind Kind;
    TSourcePosition Position;
};

struct TExpr {
    TExprKind Kind = TExprKind::Literal;
    TScriptType Type = TScriptType::Integer;
    TSourcePosition Position;
    int Depth = 1;
    TScriptValue Value;  // Literal
    int Index = 0;       // Variable: slot; Builtin: function
    // Index: the text and the 1-based place; Chain: the operands in order.
    std::vector<std::unique_ptr<TExpr>> Operands;
    std::vector<TChainOperator> Operators;  // Chain: one fewer than Operands
};

enum class TStmtKind { Compound, Assign, Call, If, While, Repeat, For, Case, Break, Continue, Exit };

// The values Low to High of a case label (Booleans as 0 and 1) lead to the
// statement Body[Arm].
struct TCaseLabel {
    int64_t Low = 0;
    int64_t High = 0;
    int Arm = 0;
};

struct TStmt {
    TStmtKind Kind = TStmtKind::Compound;
    TSourcePosition Position;
    int Depth = 1;
    int Index = 0;        // Assign, For: variable slot; Call: procedure
    bool Downto = false;  // For
    // Assign: value; Call: arguments; If: the conditions of the "if" and
    // of each "else if"; While, Repeat: condition; For: first and last
    // value; Case: the selector.
    std::vector<std::unique_ptr<TExpr>> Expressions;
    // Compound, Repeat: the statements; If: the statement of each condition,
    // then the else part; While, For: the body; Case: the statement of each
    // arm, then the else part. Any of them but the statements of Compound
    // and Repeat is null when empty.
    std::vector<std::unique_ptr<TStmt>> Body;
    std::vector<TCaseLabel> Labels;  // Case: sorted by Low, not overlapping
};

struct TPascalProgram {
    std::vector<TScriptValue> Variables;  // initial values, by slot
    std::unique_ptr<TStmt> Main;
};
