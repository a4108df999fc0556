#pragma once

#include "money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// The expressions inside a template's square brackets: fields, variables, arithmetic on exact
// decimals, comparisons, AND/OR/NOT, text joining, IIF, formats and aggregates. Parsed once,
// evaluated for every row. Every fault is an error with a message, never a silent blank or 0.
namespace report::expr {

// A value while an expression is worked out. Numbers are exact decimals.
struct Value
{
    enum class Type { Null, Number, Text, Date, Bool };
    Type type = Type::Null;
    Decimal number;
    QString text;
    QDateTime date;
    bool flag = false;
    QVariant raw; // a field's own value, kept so it prints exactly as the data holds it

    static Value fromVariant(const QVariant &v);
    static Value ofNumber(const Decimal &d);
    static Value ofText(const QString &s);
    static Value ofBool(bool b);
    QVariant toVariant() const;
    QString toText() const; // joining and comparing texts
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// What the names and aggregates of an expression refer to; the report engine answers.
class Resolver
{
public:
    virtual ~Resolver() = default;
    // `dataSet` is empty for a bare name ([SPMC], [PAGE#], [DXJE]).
    virtual bool name(const QString &dataSet, const QString &field, Value *out, QString *error) = 0;
    // SUM, COUNT, AVG, MIN, MAX over the rows in scope; `arg` is nullptr for COUNT().
    virtual bool aggregate(const QString &function, const Node *arg, Value *out, QString *error)
        = 0;
};

// nullptr with a message when the text is no valid expression.
NodePtr parse(const QString &text, QString *error);
bool evaluate(const Node &node, Resolver &resolver, Value *out, QString *error);

// The data set names and fields an expression reads (for aggregates: which rows to walk).
QStringList dataSetsOf(const Node &node);

// Every name an expression reads; `asNumber` when it is worked with as a number (sums,
// products), so sample data for the designer can give it one.
struct NameUse
{
    QString dataSet;
    QString field;
    bool asNumber = false;
};
QList<NameUse> namesOf(const Node &node);

// A template text cut into literal parts and [expression|format] parts.
struct Segment
{
    bool isExpression = false;
    QString literal; // printed as it stands when not an expression
    QString expression; // the text between the brackets, without the format
    QString format; // after "|", empty for none
    bool hasFormat = false;
};
QList<Segment> splitText(const QString &text);

} // namespace report::expr
