#pragma once
// Conversion formulas of the FCL attributes: one formula text and the 26
// one-letter variables A..Z over doubles. A recursive-descent parser turns
// the formula into a short postfix program once; every calculation of the
// same formula runs that program.
//
// Grammar (names case-insensitive, blanks anywhere between tokens):
//   expr    := term { ("+" | "-") term }
//   term    := unary { ("*" | "/") unary }
//   unary   := "-" unary | primary
//   primary := number | "(" expr ")" | name | name "(" expr { "," expr } ")"
//   number  := digits [ "." [ digits ] ] | "." digits
// Names: the variables A..Z, the constant Pi and the registered functions.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TFormel
{
public:
    TFormel();

    // Empties the formula and marks every variable unset (value 0).
    void Clear();
    void SetFormel(const QString &Formula);
    const QString &Formel() const { return FFormula; }

    // A..Z: stores the value and marks it set; other characters are ignored.
    void SetVar(QChar Name, double Value);
    // The value of a set variable; NaN when unset or not a variable name.
    double GetVar(QChar Name) const;
    bool IsVarSet(QChar Name) const;

    // Evaluates the formula into res. False (res unchanged, the reason
    // logged) when the formula does not parse, uses one of the variables
    // A..W without it being set, divides by zero, or gives no finite number.
    bool DoCalculation(double &res);

    // The names that the evaluator knows besides the variables.
    static QStringList FunctionNames();

private:
    struct Var {
        double value = 0.0;
        bool set = false;
    };
    static int Index(QChar Name);

public:
    // One step of a compiled formula.
    struct Op {
        enum Kind : uint8_t { Constant, Variable, Negate, Add, Subtract, Multiply, Divide, Call1, Call2 } kind;
        int variable = 0;
        double value = 0.0;
        double (*fn1)(double) = nullptr;
        double (*fn2)(double, double) = nullptr;
    };

private:
    QString FFormula;
    std::array<Var, 26> FVars;
    // The last formula that passed the syntax check, the variables it uses
    // and its program: a formula converted again and again is parsed once.
    QString FCheckedFormula;
    QString FCheckedUsed;
    std::vector<Op> FProgram;
    std::vector<double> FStack; // kept between calculations
};
