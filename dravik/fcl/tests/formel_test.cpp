/*
 * Checks the formula calculator: parsing, precedence, functions, variables, and the rule that a
 * failed calculation leaves the caller's result untouched. The table tests go through Calc, which
 * runs each formula in a new TFormel and turns failure into NaN, so one number tells both the
 * result and whether there was one. The last two tests use TFormel directly, because they check
 * what the object keeps between calls: the formula and variables stay until they are replaced or
 * cleared.
 */
#include "dravik/fcl/Formel.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Var {
    char name;
    double value;
};

// Runs one formula with the given variables; NaN when the calculation fails.
double Calc(const char *formula, std::initializer_list<Var> vars = {})
{
    TFormel f;
    // Clear drops the formula as well as the variables, so it has to come before both are set.
    f.Clear();
    f.SetFormel(QString::fromUtf8(formula));
    for (const Var &v : vars)
        f.SetVar(QLatin1Char(v.name), v.value);
    // A recognisable start value shows whether a failed calculation has written to its output.
    double res = -12345.0;
    if (!f.DoCalculation(res)) {
        EXPECT_EQ(res, -12345.0) << "result changed by a failed calculation: " << formula;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return res;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Formel, ArithmeticAndPrecedence)
{
    const struct {
        const char *formula;
        // The braces in the table create the arrays behind these lists, and they live as long as
        // the table. A row copied out of it would still point into it.
        std::initializer_list<Var> vars;
        double expected;
    } cases[] = {
        {"X*10", {{'X', 12.5}}, 125},
        {"1+2*3", {}, 7},
        {"(1+2)*3", {}, 9},
        {"10-4-3", {}, 3},
        {"100/10/5", {}, 2},
        {"-2*3", {}, -6},
        {"2*-3", {}, -6},
        {"--4", {}, 4},
        {"-(1+2)*2", {}, -6},
        {" 1.5 + .5 ", {}, 2},
        {"1.", {}, 1},
        {"x*2+a", {{'X', 4}, {'A', 1}}, 9},
        {"(A*256+B)/10", {{'A', 1}, {'B', 44}}, 30},
        {"X+Y+Z", {}, 0}, // X, Y, Z are not checked and count 0 when unset
        {"2*PI", {}, 2 * M_PI},
        {"pi", {}, M_PI},
    };
    // Rows such as "10-4-3" = 3 and "100/10/5" = 2 fix the order from left to right;
    // "(A*256+B)/10" joins two bytes, (256 + 44) / 10 = 30.
    for (const auto &c : cases)
        EXPECT_NEAR(Calc(c.formula, c.vars), c.expected, 1e-12) << c.formula;
}

TEST(Formel, EveryRegisteredFunction)
{
    // The order of arguments counts: LogBaseN takes the base first, so LogBaseN(2, 8) is 3. The
    // last row shows that upper and lower case do not matter in function names.
    const struct {
        const char *formula;
        double expected;
    } cases[] = {
        {"Abs(-3.5)", 3.5},
        {"LogBase10(200)", 2.3010299956639813},
        {"LogBase2(10)", 3.321928094887362},
        {"LogBaseN(2, 8)", 3},
        {"LogBaseN(10, 1000)", 3},
        {"ArcTan2(1, 0)", M_PI / 2}, // first argument is y
        {"ArcTan2(0, 1)", 0},
        {"ArcCos(0.5)", 1.0471975511966},
        {"ArcCot(0.5)", 1.10714871779409},
        {"ArcCot(0)", M_PI / 2},
        {"ArcCsc(2)", 0.523598775598299},
        {"ArcSec(2)", 1.0471975511966},
        {"ArcSin(0.5)", 0.523598775598299},
        {"ArcTan(0.5)", 0.463647609000806},
        {"Cos(0.5)", 0.877582561890373},
        {"Cot(0.5)", 1.83048772171245},
        {"Coversine(0.5)", 0.520574461395797},
        {"Csc(0.5)", 2.08582964293349},
        {"Exsecans(0.5)", 0.139493927324549},
        {"Haversine(0.5)", 0.0612087190548136},
        {"Sec(0.5)", 1.13949392732455},
        {"Sin(0.5)", 0.479425538604203},
        {"Tan(0.5)", 0.54630248984379},
        {"Versine(0.5)", 0.122417438109627},
        {"ArcCosH(2)", 1.31695789692482},
        {"ArcCotH(2)", 0.549306144334055},
        {"ArcCscH(2)", 0.481211825059603},
        {"ArcSecH(0.5)", 1.31695789692482},
        {"ArcSinH(0.5)", 0.481211825059603},
        {"ArcTanH(0.5)", 0.549306144334055},
        {"CosH(0.5)", 1.12762596520638},
        {"CotH(0.5)", 2.16395341373865},
        {"CscH(0.5)", 1.91903475133494},
        {"SecH(0.5)", 0.886818883970074},
        {"SinH(0.5)", 0.521095305493747},
        {"TanH(0.5)", 0.46211715726001},
        {"round2(3.14159)", 3.14},
        {"SIN(0)+cos(0)", 1},
    };
    // Most expected values are rounded to about 15 digits, so an exact comparison would fail.
    for (const auto &c : cases)
        EXPECT_NEAR(Calc(c.formula), c.expected, 1e-12) << c.formula;
    // Pi and the 34 functions above, nothing more.
    EXPECT_EQ(TFormel::FunctionNames().size(), 35);
}

TEST(Formel, Round2HalvesToEven)
{
    // A half goes to the even second decimal: 0.125 gives 0.12 and 0.375 gives 0.38. As a double
    // 2.675 lies slightly below the half, yet it must count as one: 267.5 goes to 268, hence 2.68.
    const struct {
        double in, out;
    } cases[] = {
        {0.125, 0.12}, {0.375, 0.38}, {0.045, 0.04}, {0.015, 0.02}, {0.005, 0.0},
        {-0.125, -0.12}, {2.675, 2.68}, {1.234, 1.23}, {1.236, 1.24},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(Calc("Round2(X)", {{'X', c.in}}), c.out, 1e-12) << c.in;
}

TEST(Formel, UnsetVariablesAreRefused)
{
    // X, Y and Z may stay unset, the other letters may not. Lower case names the same variable, so
    // "a*x" is refused because A has no value.
    const struct {
        const char *formula;
        std::initializer_list<Var> vars;
        bool ok;
    } cases[] = {
        {"A+X", {{'X', 1}}, false},
        {"A+X", {{'X', 1}, {'A', 2}}, true},
        {"Abs(A)", {}, false},         // a variable inside a call is checked as well
        {"Abs(B)*2", {{'B', -1}}, true},
        {"CosH(X)", {{'X', 0}}, true}, // function names are no variables
        {"X+SinH(W)", {{'X', 0}}, false},
        {"(C)", {}, false},
        {"X/Y", {{'X', 1}, {'Y', 2}}, true},
        {"a*x", {{'X', 1}}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!std::isnan(Calc(c.formula, c.vars)), c.ok) << c.formula;
}

TEST(Formel, BadFormulasFailWithoutResult)
{
    // Nesting this deep must end in an ordinary failure and not exhaust the stack. The flat sum of
    // 5000 terms further down shows that length alone is no reason to refuse.
    std::string deep = std::string(1000, '(') + "1" + std::string(1000, ')');
    std::string minus = std::string(10000, '-') + "1";
    const char *cases[] = {
        "", "   ", "1+", "(1", "1)", "1 2", "*2", "Foo(1)", "Sqrt(4)", "Exp(1)", "AB", "Q1", "Pi(1)",
        "A(1)", "Abs", "Abs()", "Abs(1, 2)", "LogBaseN(2)", "2^3", "1,5", "1e3", ".", "1..2", "1/0",
        "1/(X-X)", "LogBase10(0)", "ArcCos(2)", "Cot(0)", "9" /* placeholder, replaced below */,
        deep.c_str(), minus.c_str(), "X\xc3\xa4", "X;", "#",
    };
    std::string huge(400, '9');
    // 400 nines are beyond the range of a double. Index 28 is the position of "9" in the list and
    // must move with it: left in place, "9" is a valid formula and the test would fail.
    cases[28] = huge.c_str();
    for (const char *f : cases)
        EXPECT_TRUE(std::isnan(Calc(f, {{'X', 1}}))) << std::string(f).substr(0, 60);

    // A long but flat formula is fine.
    std::string sum = "1";
    for (int i = 0; i < 4999; ++i)
        sum += "+1";
    EXPECT_EQ(Calc(sum.c_str()), 5000);
}

TEST(Formel, VariablesAndClear)
{
    TFormel f;
    f.SetFormel(QStringLiteral("A+B"));
    f.SetVar(QLatin1Char('A'), 1.5);
    f.SetVar(QLatin1Char('Z'), -2);
    // SetVar ignores names outside A to Z, so A must still be 1.5 afterwards, although a formula
    // may spell the variable in lower case.
    f.SetVar(QLatin1Char('a'), 7);  // not a variable name
    f.SetVar(QLatin1Char('1'), 7);
    EXPECT_EQ(f.GetVar(QLatin1Char('A')), 1.5);
    EXPECT_EQ(f.GetVar(QLatin1Char('Z')), -2);
    EXPECT_TRUE(f.IsVarSet(QLatin1Char('A')));
    EXPECT_FALSE(f.IsVarSet(QLatin1Char('B')));
    EXPECT_TRUE(std::isnan(f.GetVar(QLatin1Char('B'))));
    EXPECT_TRUE(std::isnan(f.GetVar(QLatin1Char('a'))));

    // Clear must reset all 26 variables; an unset one reads as NaN.
    f.Clear();
    EXPECT_TRUE(f.Formel().isEmpty());
    for (char c = 'A'; c <= 'Z'; ++c) {
        EXPECT_TRUE(std::isnan(f.GetVar(QLatin1Char(c)))) << c;
        EXPECT_FALSE(f.IsVarSet(QLatin1Char(c))) << c;
    }
    double res = 3;
    EXPECT_FALSE(f.DoCalculation(res)); // empty formula
    EXPECT_EQ(res, 3);

    // One object reused for several conversions.
    f.SetFormel(QStringLiteral("X*10"));
    f.SetVar(QLatin1Char('X'), 12.5);
    ASSERT_TRUE(f.DoCalculation(res));
    EXPECT_EQ(res, 125);
    // Only the variable changes; the formula set before is used again.
    f.SetVar(QLatin1Char('X'), 2);
    ASSERT_TRUE(f.DoCalculation(res));
    EXPECT_EQ(res, 20);
}

// A formula is parsed once and then calculated again and again with new
// values: a division by zero for one value leaves the next value right, and
// another formula in the same object gives its own result.
TEST(Formel, OneFormulaManyValues)
{
    TFormel f;
    f.SetFormel(QStringLiteral("-(X - 1) * 100 / (X - 3) + LogBaseN(2, 8)"));
    // For X = 5 the formula gives -(4) * 100 / 2 + 3 = -197. X = 3 makes the divisor zero and is
    // followed by two good values, which must not suffer from the failure.
    const struct { double x; double expected; } values[] = {{5, -197}, {3, NAN}, {4, -297}, {1, 3}};
    for (const auto &v : values) {
        f.SetVar(QLatin1Char('X'), v.x);
        double res = 42;
        if (std::isnan(v.expected)) {
            EXPECT_FALSE(f.DoCalculation(res)) << v.x;
            EXPECT_EQ(res, 42) << v.x;
        } else {
            ASSERT_TRUE(f.DoCalculation(res)) << v.x;
            EXPECT_DOUBLE_EQ(res, v.expected) << v.x;
        }
    }
    // A new formula keeps the variables: X is still 1 from the last row, so X / 2 is 0.5.
    f.SetFormel(QStringLiteral("X / 2"));
    double res = 0;
    ASSERT_TRUE(f.DoCalculation(res));
    EXPECT_EQ(res, 0.5);
}
