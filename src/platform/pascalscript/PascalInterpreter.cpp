/*
 * Walks the compiled statement and expression trees directly, keeping the script's variables in a
 * vector indexed by the slots the compiler assigned. Execute runs statements and hands a TFlow
 * outward, so Break, Continue and Exit unwind through ExecuteList until a loop or the program
 * takes them up. Evaluate computes expressions and gives a TScriptValue whose alternative is read
 * back with std::get, relying on the compiler's typing. Each statement executed, each loop pass
 * and each chain operator is charged to the shared budget, which stops the run by throwing.
 * Runtime faults are raised through Fail as a TScriptError at the place of the failing statement
 * or expression.
 */
#include "platform/pascalscript/PascalInterpreter.h"

#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalBuiltins.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// How a statement ends: normally, or by Break, Continue or Exit, which the
// enclosing loop or the program takes up.
enum class TFlow { Normal, Break, Continue, Exit };

// One run: owns its copy of the variables for the run's lifetime and borrows the procedures and
// the budget, which must outlive it.
class TInterpreter {
public:
    TInterpreter(std::vector<TScriptValue> variables, const std::vector<TScriptProcedure>& procedures,
                 TScriptBudget& budget)
        : FVariables(std::move(variables)), FProcedures(procedures), FBudget(budget)
    {
    }

    // One step is charged before anything else, so even an empty compound or a Break costs a unit.
    // Case picks an arm through Arm, and a null arm does nothing. Exit falls out of the switch to
    // the return below.
    TFlow Execute(const TStmt& statement)
    {
        FBudget.Step(statement.Position);
        switch (statement.Kind) {
        case TStmtKind::Compound:
            return ExecuteList(statement.Body);
        case TStmtKind::Assign:
            FVariables[std::size_t(statement.Index)] = Evaluate(*statement.Expressions[0]);
            return TFlow::Normal;
        case TStmtKind::Call:
            Call(statement);
            return TFlow::Normal;
        case TStmtKind::If:
            return ExecuteIf(statement);
        case TStmtKind::While:
            return ExecuteWhile(statement);
        case TStmtKind::Repeat:
            return ExecuteRepeat(statement);
        case TStmtKind::For:
            return ExecuteFor(statement);
        case TStmtKind::Case:
            return ExecuteOptional(statement.Body[Arm(statement)]);
        case TStmtKind::Break:
            return TFlow::Break;
        case TStmtKind::Continue:
            return TFlow::Continue;
        case TStmtKind::Exit:
            break;
        }
        return TFlow::Exit;
    }

    // Every kind not handled in the switch is a comparison of two operands, decided by Compare.
    TScriptValue Evaluate(const TExpr& expression)
    {
        const auto& operands = expression.Operands;
        switch (expression.Kind) {
        case TExprKind::Literal:
            return expression.Value;
        case TExprKind::Variable:
            return FVariables[std::size_t(expression.Index)];
        case TExprKind::Index:
            return Character(expression);
        case TExprKind::Negate:
            // Negation is 0 minus the operand, so negating -2147483648 fails as Integer overflow
            // instead of wrapping.
            return Checked(expression.Position, 0, Integer(*operands[0]), SubtractOverflows);
        case TExprKind::BitNot:
            return ~Integer(*operands[0]);
        case TExprKind::Not:
            return !Condition(*operands[0]);
        case TExprKind::Builtin:
            return CallBuiltin(expression);
        case TExprKind::Chain:
            return EvaluateChain(expression);
        default:
            break;
        }
        // The left operand first, so that of two failures the first is told.
        const TScriptValue left = Evaluate(*operands[0]);
        const TScriptValue right = Evaluate(*operands[1]);
        return Compare(expression, left, right);
    }

private:
    [[noreturn]] static void Fail(TSourcePosition at, const QString& message)
    {
        throw TScriptError{at.Line, at.Column, message};
    }

    TFlow ExecuteOptional(const std::unique_ptr<TStmt>& statement)
    {
        return statement ? Execute(*statement) : TFlow::Normal;
    }

    // Stops at the first statement whose flow is not Normal and hands that flow up unchanged, so a
    // Break deep in nested compounds reaches its loop.
    TFlow ExecuteList(const std::vector<std::unique_ptr<TStmt>>& statements)
    {
        for (const auto& part : statements) {
            const TFlow flow = Execute(*part);
            if (flow != TFlow::Normal)
                return flow;
        }
        return TFlow::Normal;
    }

    // Each "else if" tested is a step, as the nested statement it stands for.
    TFlow ExecuteIf(const TStmt& statement)
    {
        // Expressions holds the conditions in order, and Body holds the statement for each
        // condition at the same index; Body's last entry is taken as the else part and may be
        // null.
        const auto& conditions = statement.Expressions;
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            if (i > 0)
                FBudget.Step(conditions[i]->Position);
            if (Condition(*conditions[i]))
                return ExecuteOptional(statement.Body[i]);
        }
        return ExecuteOptional(statement.Body.back());
    }

    // Whether a pass of a loop ended by flow leaves the loop; Exit goes on
    // leaving whatever encloses it.
    static bool Leaves(TFlow flow) { return flow == TFlow::Break || flow == TFlow::Exit; }
    static TFlow AfterLoop(TFlow flow) { return flow == TFlow::Exit ? TFlow::Exit : TFlow::Normal; }

    // The condition is tested before each pass, and a step is charged only when a pass runs.
    // Continue just ends the pass and goes back to the test.
    TFlow ExecuteWhile(const TStmt& statement)
    {
        while (Condition(*statement.Expressions[0])) {
            FBudget.Step(statement.Position);
            const TFlow flow = ExecuteOptional(statement.Body[0]);
            if (Leaves(flow))
                return AfterLoop(flow);
        }
        return TFlow::Normal;
    }

    // Continue goes on to the condition.
    TFlow ExecuteRepeat(const TStmt& statement)
    {
        // The body is a statement list and runs at least once, before the until condition is first
        // tested.
        do {
            FBudget.Step(statement.Position);
            const TFlow flow = ExecuteList(statement.Body);
            if (Leaves(flow))
                return AfterLoop(flow);
        } while (!Condition(*statement.Expressions[0]));
        return TFlow::Normal;
    }

    // The bounds are taken once; the counter never steps past the last
    // value, so a loop up to the highest Integer ends.
    TFlow ExecuteFor(const TStmt& statement)
    {
        // Both bounds are evaluated, first then last, before the counter is touched; an empty
        // range leaves the counter variable as it was.
        const int32_t first = Integer(*statement.Expressions[0]);
        const int32_t last = Integer(*statement.Expressions[1]);
        if (statement.Downto ? first < last : first > last)
            return TFlow::Normal;
        // A reference into FVariables; it stays valid because the vector is never resized during a
        // run.
        TScriptValue& counter = FVariables[std::size_t(statement.Index)];
        // The loop keeps its own value and writes it into the variable each pass, so an assignment
        // to the counter inside the body does not change how many passes run. For 2147483646 to
        // 2147483647, the test below returns after the second pass, before value + 1 would
        // overflow.
        for (int32_t value = first;; value += statement.Downto ? -1 : 1) {
            counter = value;
            FBudget.Step(statement.Position);
            const TFlow flow = ExecuteOptional(statement.Body[0]);
            if (Leaves(flow))
                return AfterLoop(flow);
            if (value == last)
                return TFlow::Normal;
        }
    }

    // The statement for the selector's value: its arm, else the else part.
    std::size_t Arm(const TStmt& statement)
    {
        const TScriptValue selector = Evaluate(*statement.Expressions[0]);
        // A Boolean selector counts as 0 or 1, so it is looked up among the labels the same way as
        // an Integer.
        const int64_t value = std::holds_alternative<bool>(selector) ? int64_t(std::get<bool>(selector))
                                                                     : int64_t(std::get<int32_t>(selector));
        const auto& labels = statement.Labels;
        // Labels must be sorted by Low and must not overlap: upper_bound finds the first label
        // starting above the value, and the one before it is the only one that can hold it. With
        // labels 1..3 and 5..5, the value 4 lands after 1..3, fails 4 <= 3, and takes Body's last
        // statement, the else part.
        const auto after = std::upper_bound(labels.begin(), labels.end(), value,
                                            [](int64_t v, const TCaseLabel& label) { return v < label.Low; });
        if (after != labels.begin() && value <= std::prev(after)->High)
            return std::size_t(std::prev(after)->Arm);
        return statement.Body.size() - 1;
    }

    void Call(const TStmt& statement)
    {
        // Arguments are evaluated left to right before the procedure is entered. Any exception out
        // of the callback, whatever its type, becomes a TScriptError at the call statement,
        // carrying the message CurrentErrorMessage gives.
        const TScriptProcedure& procedure = FProcedures[std::size_t(statement.Index)];
        TScriptArguments arguments;
        arguments.reserve(statement.Expressions.size());
        for (const auto& argument : statement.Expressions)
            arguments.push_back(Evaluate(*argument));
        try {
            procedure.Callback(arguments);
        } catch (...) {
            Fail(statement.Position, CurrentErrorMessage());
        }
        // Reached only when the callback came back without throwing.
        FBudget.Returned();
    }

    // These unwrap a value by the type the compiler gave the expression; std::get throws
    // std::bad_variant_access if the value holds another alternative.
    bool Condition(const TExpr& expression) { return std::get<bool>(Evaluate(expression)); }
    int32_t Integer(const TExpr& expression) { return std::get<int32_t>(Evaluate(expression)); }
    QString Text(const TExpr& expression) { return std::get<QString>(Evaluate(expression)); }

    QString Character(const TExpr& expression)
    {
        // Operand 0 is the text and operand 1 the 1-based place: for 'abc', place 3 gives 'c',
        // while 0 or 4 fails with a range check error.
        const QString text = Text(*expression.Operands[0]);
        const int32_t place = Integer(*expression.Operands[1]);
        if (place < 1 || place > text.size())
            Fail(expression.Position, QStringLiteral("Range check error"));
        return QString(text[place - 1]);
    }

    // Left to right; "and" and "or" evaluate only what they need. Each
    // operand is a unit of work, a text joined on its characters.
    TScriptValue EvaluateChain(const TExpr& expression)
    {
        const auto& operands = expression.Operands;
        TScriptValue value = Evaluate(*operands[0]);
        for (std::size_t i = 0; i < expression.Operators.size(); ++i) {
            const TChainOperator& op = expression.Operators[i];
            // Charged before the right operand is evaluated, even when and/or then skips it.
            FBudget.Charge(1, op.Position);
            if (op.Kind == TExprKind::And || op.Kind == TExprKind::Or) {
                // And goes on to the right operand only when the value so far is true, and or only
                // when it is false. Otherwise the value stands and is carried to the next
                // operator, so false and X or Y still evaluates Y.
                if (std::get<bool>(value) == (op.Kind == TExprKind::And))
                    value = Evaluate(*operands[i + 1]);
                continue;
            }
            const TScriptValue right = Evaluate(*operands[i + 1]);
            if (op.Kind == TExprKind::Concat)
                Append(op.Position, std::get<QString>(value), std::get<QString>(right));
            else
                value = Arithmetic(op, std::get<int32_t>(value), std::get<int32_t>(right));
        }
        return value;
    }

    // In place, so that a chain of pieces costs what it joins; the first
    // append copies what the chain started from.
    void Append(TSourcePosition at, QString& text, const QString& piece)
    {
        // The limit is checked before any charge or copy, in UTF-16 units as QString counts them.
        if (text.size() + piece.size() > MaxScriptStringLength)
            Fail(at, StringTooLongMessage());
        // A value still shared, as one read from a variable or a literal, is copied by append, so
        // its own length is charged too; after that it is detached. Joining a 1000-character
        // variable with 'x' and then 'y' charges 1001, then 1.
        FBudget.Charge(piece.size() + (text.isDetached() ? 0 : text.size()), at);
        text.append(piece);
    }

    static int32_t Arithmetic(const TChainOperator& op, int32_t left, int32_t right)
    {
        switch (op.Kind) {
        case TExprKind::Add:
            return Checked(op.Position, left, right, AddOverflows);
        case TExprKind::Subtract:
            return Checked(op.Position, left, right, SubtractOverflows);
        case TExprKind::Multiply:
            return Checked(op.Position, left, right, MultiplyOverflows);
        case TExprKind::IntDiv:
        case TExprKind::Mod:
            return Divide(op, left, right);
        case TExprKind::BitAnd:
            return left & right;
        default:
            // Any other operator that reaches here is taken as bitwise or.
            return left | right;
        }
    }

    TScriptValue Compare(const TExpr& expression, const TScriptValue& left, const TScriptValue& right)
    {
        // Texts are charged by the shorter length, which bounds the characters a comparison reads;
        // other values cost nothing here. The ordering comes from std::variant's operators, which
        // compare the held values when both sides hold the same alternative.
        if (const QString* text = std::get_if<QString>(&left))
            FBudget.Charge(std::min(text->size(), std::get<QString>(right).size()), expression.Position);
        switch (expression.Kind) {
        case TExprKind::Equal:
            return left == right;
        case TExprKind::NotEqual:
            return left != right;
        case TExprKind::Less:
            return left < right;
        case TExprKind::LessEqual:
            return left <= right;
        case TExprKind::Greater:
            return left > right;
        default:
            return left >= right;
        }
    }

    // The compiler builtins store the wrapped result and report whether the true result falls
    // outside 32 bits.
    static bool AddOverflows(int32_t left, int32_t right, int32_t* result)
    {
        return __builtin_add_overflow(left, right, result);
    }
    static bool SubtractOverflows(int32_t left, int32_t right, int32_t* result)
    {
        return __builtin_sub_overflow(left, right, result);
    }
    static bool MultiplyOverflows(int32_t left, int32_t right, int32_t* result)
    {
        return __builtin_mul_overflow(left, right, result);
    }

    // Overflow fails at the operator's or negation's place instead of giving the wrapped result.
    static int32_t Checked(TSourcePosition at, int32_t left, int32_t right,
                           bool (*overflows)(int32_t, int32_t, int32_t*))
    {
        int32_t result = 0;
        if (overflows(left, right, &result))
            Fail(at, QStringLiteral("Integer overflow"));
        return result;
    }

    // div and mod truncate toward zero as C++ does: -7 div 2 is -3, and -7 mod 2 is -1.
    static int32_t Divide(const TChainOperator& op, int32_t left, int32_t right)
    {
        if (right == 0)
            Fail(op.Position, QStringLiteral("Division by zero"));
        const bool quotient = op.Kind == TExprKind::IntDiv;
        // The one quotient that does not fit; its remainder is 0.
        if (right == -1 && left == std::numeric_limits<int32_t>::min()) {
            if (quotient)
                Fail(op.Position, QStringLiteral("Integer overflow"));
            // Returned directly, since C++ % is not defined for this pair.
            return 0;
        }
        return quotient ? left / right : left % right;
    }

    TScriptValue CallBuiltin(const TExpr& expression)
    {
        TScriptArguments arguments;
        arguments.reserve(expression.Operands.size());
        for (const auto& operand : expression.Operands)
            arguments.push_back(Evaluate(*operand));
        try {
            return ScriptBuiltins()[std::size_t(expression.Index)].Call(arguments, FBudget);
        } catch (const TScriptError& stop) {
            Fail(expression.Position, stop.Message);
        } catch (...) {
            Fail(expression.Position, CurrentErrorMessage());
        }
    }

    // One value per slot, starting from the program's initial values and changed by assignments
    // and for loops.
    std::vector<TScriptValue> FVariables;
    const std::vector<TScriptProcedure>& FProcedures;
    TScriptBudget& FBudget;
};

} // namespace

// The program's variables are copied as starting values, so the program itself is left as it was.
// The final flow is dropped, so an Exit at the top level just ends the run.
void RunPascalProgram(const TPascalProgram& program, const std::vector<TScriptProcedure>& procedures,
                      TScriptBudget& budget)
{
    TInterpreter(program.Variables, procedures, budget).Execute(*program.Main);
}

// Runs with no variables and no procedures; the static empty list outlives the temporary
// interpreter that refers to it.
TScriptValue EvaluateConstant(const TExpr& expression, TScriptBudget& budget)
{
    static const std::vector<TScriptProcedure> none;
    return TInterpreter({}, none, budget).Evaluate(expression);
}
