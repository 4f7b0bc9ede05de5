/*
 * Calculates arithmetic formulas over the variables A to Z. DoCalculation has the Parser turn the
 * text into a postfix program by recursive descent, keeps that program until the formula changes,
 * and runs it on a value stack with the current variables. Syntax and calculation errors travel as
 * exceptions up to DoCalculation, which logs them and returns false. Program and stack are members
 * reused between calls without a lock, so one object must not calculate in two threads at once.
 */
#include "dravik/fcl/Formel.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include <stdexcept>
#include <string>

namespace {

const QString kCategory = QStringLiteral("formel");

// Nesting limit of parentheses and unary minus: keeps hostile formulas from
// exhausting the stack.
constexpr int kMaxDepth = 200;

class FormulaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);

// 0.125 becomes 12.5 hundredths and then 0.12, while 0.375 becomes 37.5 and then 0.38.
double Round2(double x)
{
    // Hundredths, halves to even (the default rounding mode of nearbyint).
    return std::nearbyint(x / 0.01) * 0.01;
}

// The result lies between -Pi/2 and Pi/2, so ArcCot(-1) is -Pi/4. Testing for zero first gives
// Pi/2 for negative zero too, where the division would lead to -Pi/2.
double ArcCot(double x) { return x == 0.0 ? M_PI / 2 : std::atan(1.0 / x); }

struct Function1 {
    const char *name;
    Fn1 fn;
};

// Angles are in radians. Names are compared whole, so ArcCos and ArcCosH do not clash and the
// order of the entries does not matter. An argument outside a function's domain yields NaN or
// infinity instead of an exception; DoCalculation tests only the final result for that.
const Function1 kFunctions1[] = {
    {"Abs", [](double x) { return std::fabs(x); }},
    {"LogBase10", [](double x) { return std::log10(x); }},
    {"LogBase2", [](double x) { return std::log2(x); }},
    {"ArcCos", [](double x) { return std::acos(x); }},
    {"ArcCot", ArcCot},
    {"ArcCsc", [](double x) { return std::asin(1.0 / x); }},
    {"ArcSec", [](double x) { return std::acos(1.0 / x); }},
    {"ArcSin", [](double x) { return std::asin(x); }},
    {"ArcTan", [](double x) { return std::atan(x); }},
    {"Cos", [](double x) { return std::cos(x); }},
    {"Cot", [](double x) { return std::cos(x) / std::sin(x); }},
    {"Coversine", [](double x) { return 1.0 - std::sin(x); }},
    {"Csc", [](double x) { return 1.0 / std::sin(x); }},
    {"Exsecans", [](double x) { return 1.0 / std::cos(x) - 1.0; }},
    {"Haversine", [](double x) { return (1.0 - std::cos(x)) / 2.0; }},
    {"Sec", [](double x) { return 1.0 / std::cos(x); }},
    {"Sin", [](double x) { return std::sin(x); }},
    {"Tan", [](double x) { return std::tan(x); }},
    {"Versine", [](double x) { return 1.0 - std::cos(x); }},
    {"ArcCosH", [](double x) { return std::acosh(x); }},
    {"ArcCotH", [](double x) { return std::atanh(1.0 / x); }},
    {"ArcCscH", [](double x) { return std::asinh(1.0 / x); }},
    {"ArcSecH", [](double x) { return std::acosh(1.0 / x); }},
    {"ArcSinH", [](double x) { return std::asinh(x); }},
    {"ArcTanH", [](double x) { return std::atanh(x); }},
    {"CosH", [](double x) { return std::cosh(x); }},
    {"CotH", [](double x) { return 1.0 / std::tanh(x); }},
    {"CscH", [](double x) { return 1.0 / std::sinh(x); }},
    {"SecH", [](double x) { return 1.0 / std::cosh(x); }},
    {"SinH", [](double x) { return std::sinh(x); }},
    {"TanH", [](double x) { return std::tanh(x); }},
    {"Round2", Round2},
};

struct Function2 {
    const char *name;
    Fn2 fn;
};

// The order of the arguments counts: LogBaseN(2, 8) is 3, and ArcTan2 takes y before x.
const Function2 kFunctions2[] = {
    {"LogBaseN", [](double base, double x) { return std::log(x) / std::log(base); }},
    {"ArcTan2", [](double y, double x) { return std::atan2(y, x); }},
};

using Op = TFormel::Op;

// One pass over the formula: checks the syntax, collects the variables in
// order of use and writes the formula as a postfix program, operands before
// their operation, in the order a left-to-right evaluation takes them.
class Parser
{
public:
    // Text and program are held by reference and must outlive the parser.
    Parser(const QString &text, std::vector<Op> &program) : s(text), out(program) {}

    // Expr stops at the first character it cannot use, so leftover text has to be rejected here.
    // "2X" fails this way, as there is no implied multiplication.
    void Run()
    {
        Expr();
        SkipBlanks();
        if (pos < s.size())
            Fail(QStringLiteral("Unerwartetes Zeichen"));
    }

    QString used; // variables in order of first use

private:
    // Reports the current position counted from 1. Callers that have already read past the faulty
    // name set pos back first.
    [[noreturn]] void Fail(const QString &what)
    {
        throw FormulaError(QStringLiteral("%1 an Position %2").arg(what).arg(pos + 1).toStdString());
    }

    void Emit(const Op &op) { out.push_back(op); }

    void SkipBlanks()
    {
        while (pos < s.size() && s.at(pos).unicode() <= 0x20)
            ++pos;
    }

    // Blanks are skipped even when the character does not match, so a following error points at
    // the next real character.
    bool Accept(char c)
    {
        SkipBlanks();
        if (pos < s.size() && s.at(pos) == QLatin1Char(c)) {
            ++pos;
            return true;
        }
        return false;
    }

    void Expect(char c)
    {
        if (!Accept(c))
            Fail(QStringLiteral("'%1' erwartet").arg(QLatin1Char(c)));
    }

    // Emitting each operator right after its right operand makes the chain left-associative:
    // "A-B-C" becomes A B Subtract C Subtract, which is (A-B)-C.
    void Expr()
    {
        Term();
        for (;;) {
            if (Accept('+')) {
                Term();
                Emit({Op::Add});
            } else if (Accept('-')) {
                Term();
                Emit({Op::Subtract});
            } else {
                return;
            }
        }
    }

    // Products are complete before Expr emits its operator, so "A+B*C" becomes A B C Multiply Add.
    void Term()
    {
        Unary();
        for (;;) {
            if (Accept('*')) {
                Unary();
                Emit({Op::Multiply});
            } else if (Accept('/')) {
                Unary();
                Emit({Op::Divide});
            } else {
                return;
            }
        }
    }

    // The minus binds tighter than "*" and may follow another operator, as in "A*-B" or "A--B".
    // There is no unary plus; "+A" fails in Primary.
    void Unary()
    {
        if (Accept('-')) {
            Deeper guard(*this);
            Unary();
            Emit({Op::Negate});
            return;
        }
        Primary();
    }

    // Counts one level for each open parenthesis, unary minus or function call: 200 levels pass,
    // the next one fails. If the constructor throws, the destructor does not run and depth stays
    // raised, so a parser must not be used again after a failure.
    struct Deeper {
        explicit Deeper(Parser &p) : parser(p)
        {
            if (++parser.depth > kMaxDepth)
                parser.Fail(QStringLiteral("Formel zu tief verschachtelt"));
        }
        ~Deeper() { --parser.depth; }
        Parser &parser;
    };

    void Primary()
    {
        SkipBlanks();
        if (pos >= s.size())
            Fail(QStringLiteral("Unerwartetes Ende der Formel"));
        const QChar c = s.at(pos);
        if (c == QLatin1Char('(')) {
            ++pos;
            Deeper guard(*this);
            Expr();
            Expect(')');
            return;
        }
        // isDigit also accepts digits outside ASCII. Number consumes none of them, so the leftover
        // character makes Run or Expect fail.
        if (c.isDigit() || c == QLatin1Char('.')) {
            Emit({Op::Constant, 0, Number()});
            return;
        }
        if (IsNameStart(c)) {
            Name();
            return;
        }
        Fail(QStringLiteral("Unerwartetes Zeichen"));
    }

    static bool IsNameStart(QChar c) { return c.unicode() < 128 && (c.isLetter() || c == QLatin1Char('_')); }
    static bool IsNamePart(QChar c) { return IsNameStart(c) || (c.unicode() < 128 && c.isDigit()); }

    // Accepts "2", "2." and ".5", but no sign and no exponent: "1E3" is read as 1 and the rest is
    // rejected as unexpected.
    double Number()
    {
        const qsizetype start = pos;
        while (pos < s.size() && s.at(pos).unicode() < 128 && s.at(pos).isDigit())
            ++pos;
        if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
            ++pos;
            const qsizetype fraction = pos;
            while (pos < s.size() && s.at(pos).unicode() < 128 && s.at(pos).isDigit())
                ++pos;
            if (pos == fraction && fraction - 1 == start)
                Fail(QStringLiteral("Ziffer erwartet")); // a lone "."
        }
        // Digits and "." only: the C locale's strtod reads them the same on every system.
        const std::string digits = s.mid(start, pos - start).toStdString();
        return std::strtod(digits.c_str(), nullptr);
    }

    // A name followed by "(", even after blanks, is taken as a function. "A(B)" is therefore an
    // unknown function and not a product.
    void Name()
    {
        const qsizetype start = pos;
        while (pos < s.size() && IsNamePart(s.at(pos)))
            ++pos;
        const QString name = s.mid(start, pos - start);
        SkipBlanks();
        const bool call = pos < s.size() && s.at(pos) == QLatin1Char('(');

        if (!call) {
            if (name.size() == 1) {
                // Lower-case letters mean the same variable as upper-case ones. "_" gives 30,
                // falls outside the range and ends up as an unknown name.
                const int i = name.at(0).toUpper().unicode() - 'A';
                if (i >= 0 && i < 26) {
                    if (!used.contains(QChar('A' + i)))
                        used += QChar('A' + i);
                    Emit({Op::Variable, i});
                    return;
                }
            }
            if (name.compare(QStringLiteral("Pi"), Qt::CaseInsensitive) == 0) {
                Emit({Op::Constant, 0, M_PI});
                return;
            }
            // Back to the start of the name, so the message gives its position and not its end.
            pos = start;
            Fail(QStringLiteral("Unbekannter Name '%1'").arg(name.left(40)));
        }

        ++pos; // "("
        // Lives until the method returns and so covers the arguments, which can contain further
        // calls.
        Deeper guard(*this);
        for (const Function1 &f : kFunctions1) {
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) {
                Expr();
                Expect(')');
                Emit({Op::Call1, 0, 0.0, f.fn});
                return;
            }
        }
        for (const Function2 &f : kFunctions2) {
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) {
                // The first argument is emitted first and lies deeper in the stack, which is why
                // Evaluate passes it as the first parameter.
                Expr();
                Expect(',');
                Expr();
                Expect(')');
                Emit({Op::Call2, 0, 0.0, nullptr, f.fn});
                return;
            }
        }
        pos = start;
        Fail(QStringLiteral("Unbekannte Funktion '%1'").arg(name.left(40)));
    }

    const QString &s;
    std::vector<Op> &out;
    qsizetype pos = 0;
    int depth = 0;
};

// Runs a program on the values of the variables; the stack is the caller's,
// kept between calls.
double Evaluate(const std::vector<Op> &program, const std::array<double, 26> &values, std::vector<double> &stack)
{
    // Clearing keeps the allocated memory for the next run. Stack depth is not checked here; the
    // code relies on a program that Parser completed, which leaves exactly one value. "A-B*2" with
    // A=10 and B=3 goes from 10 3 2 to 10 6 and then to 4.
    stack.clear();
    for (const Op &op : program) {
        switch (op.kind) {
        case Op::Constant:
            stack.push_back(op.value);
            continue;
        case Op::Variable:
            stack.push_back(values[size_t(op.variable)]);
            continue;
        case Op::Negate:
            stack.back() = -stack.back();
            continue;
        case Op::Call1:
            stack.back() = op.fn1(stack.back());
            continue;
        default:
            break;
        }
        // The right operand is on top. The left one below it is overwritten with the result, so
        // each binary operation shrinks the stack by one.
        const double b = stack.back();
        stack.pop_back();
        double &a = stack.back();
        switch (op.kind) {
        case Op::Add:
            a = a + b;
            break;
        case Op::Subtract:
            a = a - b;
            break;
        case Op::Multiply:
            a = a * b;
            break;
        case Op::Divide:
            // Caught at once because an infinity could vanish later: 1/(1/0) would otherwise end
            // as a plausible 0.
            if (b == 0.0)
                throw FormulaError("Division durch Null");
            a = a / b;
            break;
        case Op::Call2:
            a = op.fn2(a, b);
            break;
        default:
            break;
        }
    }
    return stack.back();
}

} // namespace

TFormel::TFormel() = default;

// The checked formula and its program stay, so setting the same text again costs no new parse.
void TFormel::Clear()
{
    FFormula.clear();
    FVars.fill(Var());
}

// Only stores the text; a syntax error shows up in DoCalculation. Variables set before keep their
// values.
void TFormel::SetFormel(const QString &Formula)
{
    FFormula = Formula;
}

int TFormel::Index(QChar Name)
{
    const char16_t c = Name.unicode();
    return (c >= u'A' && c <= u'Z') ? int(c - u'A') : -1;
}

// Only "A" to "Z" are accepted. A lower-case name is silently ignored here, although the formula
// text may use lower-case letters.
void TFormel::SetVar(QChar Name, double Value)
{
    const int i = Index(Name);
    if (i < 0)
        return;
    FVars[size_t(i)] = Var{Value, true};
}

double TFormel::GetVar(QChar Name) const
{
    const int i = Index(Name);
    if (i < 0 || !FVars[size_t(i)].set)
        return std::numeric_limits<double>::quiet_NaN();
    return FVars[size_t(i)].value;
}

bool TFormel::IsVarSet(QChar Name) const
{
    const int i = Index(Name);
    return i >= 0 && FVars[size_t(i)].set;
}

// res is written only on success and otherwise keeps its old value.
bool TFormel::DoCalculation(double &res)
{
    try {
        // Once per formula: syntax, the variables it really uses, its program.
        if (FCheckedFormula.isNull() || FCheckedFormula != FFormula) {
            // Reset before parsing and set again only after Run has succeeded, so a faulty formula
            // is parsed and reported on each call and its partial program never runs. The isNull
            // test is needed because Qt treats a null and an empty string as equal, which would
            // let an empty formula skip the parser.
            FCheckedFormula = QString();
            FProgram.clear();
            Parser check(FFormula, FProgram);
            check.Run();
            FCheckedUsed = check.used;
            FCheckedFormula = FFormula.isNull() ? QStringLiteral("") : FFormula;
        }
        for (QChar v : std::as_const(FCheckedUsed)) {
            // X, Y and Z are the value being converted and its helpers; the
            // caller decides about them.
            if (v.unicode() <= u'W' && !IsVarSet(v)) {
                Log()->Send(TLogging::LevelError, kCategory,
                            QStringLiteral("Fehler bei Formelverarbeitung. Variable ") + v
                                + QStringLiteral(" nicht gesetzt. Formel: ") + FFormula);
                return false;
            }
        }
        // Position 0 is A and 25 is Z, matching the index the parser stored in each variable
        // operation.
        std::array<double, 26> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = FVars[i].value;
        const double v = Evaluate(FProgram, values, FStack);
        // Catches what the functions let through, such as LogBase10(0), and overflow in the
        // arithmetic.
        if (!std::isfinite(v))
            throw FormulaError("Ergebnis ist keine endliche Zahl");
        res = v;
        return true;
    } catch (const std::exception &e) {
        Log()->SendException(kCategory,
                             QStringLiteral("Fehler bei Formelverarbeitung: ") + QString::fromStdString(e.what())
                                 + QStringLiteral(" Formel: ") + FFormula,
                             e);
        return false;
    }
}

// Reads the tables the parser uses, so a new function appears here by itself. Pi is added by hand
// because Name handles it outside the tables.
QStringList TFormel::FunctionNames()
{
    QStringList names{QStringLiteral("Pi")};
    for (const Function1 &f : kFunctions1)
        names << QLatin1String(f.name);
    for (const Function2 &f : kFunctions2)
        names << QLatin1String(f.name);
    return names;
}
