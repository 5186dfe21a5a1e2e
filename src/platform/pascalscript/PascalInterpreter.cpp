#include "platform/pascalscript/PascalInterpreter.h"

#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalBuiltins.h"
#include "platform/text/TextUtils.h"

#include <limits>

namespace {

class TInterpreter {
public:
    TInterpreter(const TPascalProgram& program, const std::vector<TScriptProcedure>& procedures, int maxSteps)
        : FVariables(program.Variables), FProcedures(procedures), FMaxSteps(maxSteps)
    {
    }

    void Execute(const TStmt& statement)
    {
        Step(statement);
        switch (statement.Kind) {
        case TStmtKind::Compound:
            for (const auto& part : statement.Body)
                Execute(*part);
            break;
        case TStmtKind::Assign:
            FVariables[std::size_t(statement.Index)] = Evaluate(*statement.Expressions[0]);
            break;
        case TStmtKind::Call:
            Call(statement);
            break;
        case TStmtKind::If:
            ExecuteOptional(statement.Body[Condition(*statement.Expressions[0]) ? 0 : 1]);
            break;
        case TStmtKind::While:
            while (Condition(*statement.Expressions[0])) {
                Step(statement);
                ExecuteOptional(statement.Body[0]);
            }
            break;
        case TStmtKind::Repeat:
            do {
                Step(statement);
                for (const auto& part : statement.Body)
                    Execute(*part);
            } while (!Condition(*statement.Expressions[0]));
            break;
        case TStmtKind::For:
            ExecuteFor(statement);
            break;
        }
    }

private:
    void Step(const TStmt& statement)
    {
        if (++FSteps > FMaxSteps)
            Fail(statement.Position, Format(QStringLiteral("Script stopped after %d steps"), {int64_t(FMaxSteps)}));
    }

    [[noreturn]] static void Fail(TSourcePosition at, const QString& message)
    {
        throw TScriptError{at.Line, at.Column, message};
    }

    void ExecuteOptional(const std::unique_ptr<TStmt>& statement)
    {
        if (statement)
            Execute(*statement);
    }

    // The bounds are taken once; the counter never steps past the last
    // value, so a loop up to the highest Integer ends.
    void ExecuteFor(const TStmt& statement)
    {
        const int32_t first = Integer(*statement.Expressions[0]);
        const int32_t last = Integer(*statement.Expressions[1]);
        if (statement.Downto ? first < last : first > last)
            return;
        TScriptValue& counter = FVariables[std::size_t(statement.Index)];
        for (int32_t value = first;; value += statement.Downto ? -1 : 1) {
            counter = value;
            Step(statement);
            ExecuteOptional(statement.Body[0]);
            if (value == last)
                break;
        }
    }

    void Call(const TStmt& statement)
    {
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
    }

    bool Condition(const TExpr& expression) { return std::get<bool>(Evaluate(expression)); }
    int32_t Integer(const TExpr& expression) { return std::get<int32_t>(Evaluate(expression)); }
    QString Text(const TExpr& expression) { return std::get<QString>(Evaluate(expression)); }

    TScriptValue Evaluate(const TExpr& expression)
    {
        const auto& operands = expression.Operands;
        switch (expression.Kind) {
        case TExprKind::Literal:
            return expression.Value;
        case TExprKind::Variable:
            return FVariables[std::size_t(expression.Index)];
        case TExprKind::Negate:
            return Checked(expression, 0, Integer(*operands[0]), SubtractOverflows);
        case TExprKind::BitNot:
            return ~Integer(*operands[0]);
        case TExprKind::Not:
            return !Condition(*operands[0]);
        // Evaluated left to right, and only as far as needed.
        case TExprKind::And:
            return Condition(*operands[0]) && Condition(*operands[1]);
        case TExprKind::Or:
            return Condition(*operands[0]) || Condition(*operands[1]);
        case TExprKind::Builtin:
            return CallBuiltin(expression);
        default:
            break;
        }
        // The left operand first, so that of two failures the first is told.
        const TScriptValue left = Evaluate(*operands[0]);
        const TScriptValue right = Evaluate(*operands[1]);
        return Binary(expression, left, right);
    }

    static TScriptValue Binary(const TExpr& expression, const TScriptValue& left, const TScriptValue& right)
    {
        switch (expression.Kind) {
        case TExprKind::Add:
            return Checked(expression, std::get<int32_t>(left), std::get<int32_t>(right), AddOverflows);
        case TExprKind::Subtract:
            return Checked(expression, std::get<int32_t>(left), std::get<int32_t>(right), SubtractOverflows);
        case TExprKind::Multiply:
            return Checked(expression, std::get<int32_t>(left), std::get<int32_t>(right), MultiplyOverflows);
        case TExprKind::IntDiv:
        case TExprKind::Mod:
            return Divide(expression, std::get<int32_t>(left), std::get<int32_t>(right));
        case TExprKind::BitAnd:
            return std::get<int32_t>(left) & std::get<int32_t>(right);
        case TExprKind::BitOr:
            return std::get<int32_t>(left) | std::get<int32_t>(right);
        case TExprKind::Concat:
            return Concatenate(expression, std::get<QString>(left), std::get<QString>(right));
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

    static int32_t Checked(const TExpr& expression, int32_t left, int32_t right,
                           bool (*overflows)(int32_t, int32_t, int32_t*))
    {
        int32_t result = 0;
        if (overflows(left, right, &result))
            Fail(expression.Position, QStringLiteral("Integer overflow"));
        return result;
    }

    static int32_t Divide(const TExpr& expression, int32_t left, int32_t right)
    {
        if (right == 0)
            Fail(expression.Position, QStringLiteral("Division by zero"));
        const bool quotient = expression.Kind == TExprKind::IntDiv;
        // The one quotient that does not fit; its remainder is 0.
        if (right == -1 && left == std::numeric_limits<int32_t>::min()) {
            if (quotient)
                Fail(expression.Position, QStringLiteral("Integer overflow"));
            return 0;
        }
        return quotient ? left / right : left % right;
    }

    static QString Concatenate(const TExpr& expression, const QString& left, const QString& right)
    {
        if (left.size() + right.size() > MaxScriptStringLength)
            Fail(expression.Position, StringTooLongMessage());
        return left + right;
    }

    TScriptValue CallBuiltin(const TExpr& expression)
    {
        TScriptArguments arguments;
        arguments.reserve(expression.Operands.size());
        for (const auto& operand : expression.Operands)
            arguments.push_back(Evaluate(*operand));
        try {
            return ScriptBuiltins()[std::size_t(expression.Index)].Call(arguments);
        } catch (...) {
            Fail(expression.Position, CurrentErrorMessage());
        }
    }

    std::vector<TScriptValue> FVariables;
    const std::vector<TScriptProcedure>& FProcedures;
    const int FMaxSteps;
    int64_t FSteps = 0;
};

} // namespace

void RunPascalProgram(const TPascalProgram& program, const std::vector<TScriptProcedure>& procedures,
                      int maxSteps)
{
    TInterpreter(program, procedures, maxSteps).Execute(*program.Main);
}
