/*
 * Turns report text into expressions and evaluates them. splitText cuts a field's text into
 * literal pieces and bracketed expressions with an optional format after "|". parse builds a Node
 * tree with a recursive-descent Parser, and it checks function names and argument counts while
 * reading. evaluate walks the tree and asks a Resolver for field names and aggregates, using Value
 * to carry nulls, numbers, text, dates and flags. dataSetsOf and namesOf scan a parsed tree
 * without evaluating it.
 */
#include "expression.h"

#include "clock.h"
#include "datasetfields.h"
#include "reportengine.h"

#include <QHash>

namespace report::expr {

// ---------------------------------------------------------------------------------------------
// Values

Value Value::fromVariant(const QVariant &v)
{
    // raw always keeps the incoming variant, so toVariant can hand the original back unchanged,
    // for example to formatValue in STR.
    Value out;
    out.raw = v;
    // A missing or null variant comes back with only raw set and type left at its default.
    if (!v.isValid() || v.isNull())
        return out;
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        out.type = Type::Text;
        out.text = v.toString();
        return out;
    case QMetaType::QDate:
        out.type = Type::Date;
        // A plain date is widened to midnight. Because toVariant and toText treat a midnight time
        // as date-only, a QDateTime that falls exactly at midnight also comes back out as a QDate.
        out.date = QDateTime(v.toDate(), QTime(0, 0));
        return out;
    case QMetaType::QDateTime:
        out.type = Type::Date;
        out.date = v.toDateTime();
        return out;
    case QMetaType::Bool:
        out.type = Type::Bool;
        out.flag = v.toBool();
        return out;
    default:
        break;
    }
    // Numeric types are tried only after the named cases. If the Decimal conversion fails or is
    // invalid, the value falls through and is kept as text instead of being lost.
    if (DataSetInfo::isNumberValue(v)) {
        bool ok = false;
        const Decimal d = Decimal::fromVariant(v, &ok);
        if (ok && d.isValid()) {
            out.type = Type::Number;
            out.number = d;
            return out;
        }
    }
    // Any other type is kept as its string form.
    out.type = Type::Text;
    out.text = v.toString();
    return out;
}

// The of* constructors leave raw invalid, so toVariant and STR rebuild a computed result from its
// type and not from a source variant.
Value Value::ofNumber(const Decimal &d)
{
    Value v;
    v.type = Type::Number;
    v.number = d;
    return v;
}

Value Value::ofText(const QString &s)
{
    Value v;
    v.type = Type::Text;
    v.text = s;
    return v;
}

Value Value::ofBool(bool b)
{
    Value v;
    v.type = Type::Bool;
    v.flag = b;
    return v;
}

QVariant Value::toVariant() const
{
    // A value read from data returns its original variant, even when type holds a converted copy.
    if (raw.isValid())
        return raw;
    switch (type) {
    case Type::Null:
        return {};
    case Type::Number:
        return number.toVariant();
    case Type::Text:
        return text;
    case Type::Date:
        // Midnight means a date-only value, which keeps dates from a QDate column as QDate.
        return date.time() == QTime(0, 0) ? QVariant(date.date()) : QVariant(date);
    case Type::Bool:
        return flag;
    }
    return {};
}

QString Value::toText() const
{
    // Dates print as ISO year-month-day and add the time only when it is not midnight.
    switch (type) {
    case Type::Null:
        return {};
    case Type::Number:
        return number.toString();
    case Type::Text:
        return text;
    case Type::Date:
        return date.time() == QTime(0, 0) ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                          : date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Type::Bool:
        // A flag prints as one of two fixed words, not as true/false or 1/0.
        return flag ? QStringLiteral("是") : QStringLiteral("否");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

struct Node
{
    // Literal is the default kind, so parser code that sets only literal yields a literal node.
    // Unary nodes hold one arg, Binary nodes two, and Call nodes zero or more.
    enum class Kind { Literal, Name, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    Value literal;
    QString dataSet; // Name
    QString field; // Name; Call: the function, upper case; Unary/Binary: the operator
    QList<NodePtr> args;
};

namespace {

// Every character above ASCII counts as a name character, including non-ASCII punctuation and
// spaces. So a non-Latin field name reads as a single name token.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#')
        || c.unicode() > 0x7f;
}

struct FunctionArity
{
    const char *name;
    int min;
    int max;
};

// Allowed argument counts per function, with min and max inclusive. callProblem checks calls
// against this table at parse time, and call repeats the same limits at evaluation.
constexpr FunctionArity functions[] = {
    { "SUM", 1, 1 },
    { "COUNT", 0, 1 },
    { "AVG", 1, 1 },
    { "MIN", 1, 1 },
    { "MAX", 1, 1 },
    { "IIF", 3, 3 },
    { "FORMAT", 2, 2 },
    { "FORMATFLOAT", 2, 2 },
    { "FORMATDATETIME", 2, 2 },
    { "STR", 1, 1 },
    { "VAL", 1, 1 },
    { "ROUND", 1, 2 },
    { "ABS", 1, 1 },
    { "INT", 1, 1 },
    { "TRIM", 1, 1 },
    { "UPPER", 1, 1 },
    { "LOWER", 1, 1 },
    { "LEN", 1, 1 },
    { "LENGTH", 1, 1 },
    { "LEFT", 2, 2 },
    { "RIGHT", 2, 2 },
    { "MID", 2, 3 },
    { "COPY", 2, 3 },
};

// Unknown functions and wrong argument counts are found when the text is read, so a check
// reports them even where no row is printed.
QString callProblem(const QString &fn, qsizetype args)
{
    // fn is already upper-cased by the parser, so the exact match here is effectively
    // case-insensitive for the writer.
    for (const FunctionArity &f : functions) {
        if (fn != QLatin1String(f.name))
            continue;
        if (args >= f.min && args <= f.max)
            return {};
        // The message names one count when min equals max, and a range otherwise.
        return f.min == f.max
            ? QStringLiteral("函数 %1 需要 %2 个参数").arg(fn).arg(f.min)
            : QStringLiteral("函数 %1 需要 %2 到 %3 个参数").arg(fn).arg(f.min).arg(f.max);
    }
    return QStringLiteral("未知的函数：%1").arg(fn);
}

// These five are passed to Resolver::aggregate with their argument unevaluated, since the resolver
// decides which rows to apply them to.
bool isAggregate(const QString &fn)
{
    return fn == QLatin1String("SUM") || fn == QLatin1String("COUNT") || fn == QLatin1String("AVG")
        || fn == QLatin1String("MIN") || fn == QLatin1String("MAX");
}

// Precedence from loosest to tightest is OR, AND, NOT, a single comparison, + - &, * /, unary
// minus and plus, then primaries. Each level returns nullptr once an error is recorded.
class Parser
{
public:
    explicit Parser(const QString &text)
        : m_s(text)
    {
    }

    // Only the first recorded error is reported. On any error the result is nullptr, even if a
    // partial tree was built.
    NodePtr run(QString *error)
    {
        NodePtr n = parseOr();
        skipBlanks();
        // Text left over after a complete expression is an error. For example "a = b = c" parses
        // "a = b" and then fails on the leftover "= c".
        if (n && m_pos < m_s.size())
            fail(QStringLiteral("多余的“%1”").arg(m_s.mid(m_pos)));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        return n;
    }

private:
    // Keeping the first error matters because outer levels often fail again after an inner
    // failure, and the first message points at the real cause.
    void fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }

    void skipBlanks()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }

    // Matching ignores case, so "or", "Or" and "OR" all match the same token. Blanks before a
    // token are skipped on every attempt.
    bool take(QLatin1StringView token)
    {
        skipBlanks();
        if (!QStringView(m_s).mid(m_pos).startsWith(token, Qt::CaseInsensitive))
            return false;
        // Word operators must stand alone: "ORDER" is a name, not OR + DER.
        if (QChar(token.front()).isLetter()) {
            // The character after a word token must not continue a name. So "ORDER" fails to match
            // "OR" and is read as a name instead.
            const qsizetype end = m_pos + token.size();
            if (end < m_s.size() && isNameChar(m_s.at(end)))
                return false;
        }
        m_pos += token.size();
        return true;
    }

    // The operands are moved into the node, and the node's field holds the operator.
    static NodePtr binary(const QString &op, NodePtr l, NodePtr r)
    {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Binary;
        n->field = op;
        n->args = { std::move(l), std::move(r) };
        return n;
    }

    // Left-associative: "a OR b OR c" becomes (a OR b) OR c. A null right side leaves an error
    // set, so the final check returns nullptr.
    NodePtr parseOr()
    {
        NodePtr l = parseAnd();
        while (l && m_error.isEmpty() && take(QLatin1StringView("OR")))
            l = binary(QStringLiteral("OR"), l, parseAnd());
        return m_error.isEmpty() ? l : nullptr;
    }

    // Same shape as parseOr, one level tighter, so "a OR b AND c" groups as a OR (b AND c).
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (l && m_error.isEmpty() && take(QLatin1StringView("AND")))
            l = binary(QStringLiteral("AND"), l, parseNot());
        return m_error.isEmpty() ? l : nullptr;
    }

    // NOT binds looser than comparisons, so "NOT a = b" means NOT (a = b). Repeated NOTs nest by
    // recursion.
    NodePtr parseNot()
    {
        if (take(QLatin1StringView("NOT"))) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->field = QStringLiteral("NOT");
            n->args = { parseNot() };
            return m_error.isEmpty() ? n : nullptr;
        }
        return parseCompare();
    }

    // Only one comparison is taken per level, so comparisons do not chain.
    NodePtr parseCompare()
    {
        NodePtr l = parseAdd();
        if (!l)
            return nullptr;
        // Two-character operators are tried before their one-character prefixes. Otherwise "<="
        // would be read as "<" followed by a stray "=".
        for (const char *op : { "<>", "!=", "<=", ">=", "==", "=", "<", ">" }) {
            if (take(QLatin1StringView(op))) {
                QString o = QLatin1String(op);
                // "!=" and "==" are stored as "<>" and "=", so binaryOp handles only six
                // comparison spellings.
                if (o == QLatin1String("!="))
                    o = QStringLiteral("<>");
                if (o == QLatin1String("=="))
                    o = QStringLiteral("=");
                NodePtr r = parseAdd();
                if (!r) {
                    fail(QStringLiteral("“%1”后缺少内容").arg(QLatin1String(op)));
                    return nullptr;
                }
                return binary(o, l, r);
            }
        }
        return l;
    }

    // Left-associative, so "10 - 3 - 2" gives (10 - 3) - 2 = 5. "&" sits at the same level as "+"
    // and "-".
    NodePtr parseAdd()
    {
        NodePtr l = parseMul();
        while (l && m_error.isEmpty()) {
            QString op;
            if (take(QLatin1StringView("+")))
                op = QStringLiteral("+");
            else if (take(QLatin1StringView("-")))
                op = QStringLiteral("-");
            else if (take(QLatin1StringView("&")))
                op = QStringLiteral("&");
            else
                break;
            NodePtr r = parseMul();
            if (!r) {
                fail(QStringLiteral("“%1”后缺少内容").arg(op));
                return nullptr;
            }
            l = binary(op, l, r);
        }
        return m_error.isEmpty() ? l : nullptr;
    }

    // Binds tighter than parseAdd, so "1 + 2 * 3" groups as 1 + (2 * 3) = 7.
    NodePtr parseMul()
    {
        NodePtr l = parseUnary();
        while (l && m_error.isEmpty()) {
            QString op;
            if (take(QLatin1StringView("*")))
                op = QStringLiteral("*");
            else if (take(QLatin1StringView("/")))
                op = QStringLiteral("/");
            else
                break;
            NodePtr r = parseUnary();
            if (!r) {
                fail(QStringLiteral("“%1”后缺少内容").arg(op));
                return nullptr;
            }
            l = binary(op, l, r);
        }
        return m_error.isEmpty() ? l : nullptr;
    }

    // A leading "-" becomes a Unary node, and a leading "+" is dropped. Both nest, so "--5" is
    // -(-5).
    NodePtr parseUnary()
    {
        if (take(QLatin1StringView("-"))) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->field = QStringLiteral("-");
            n->args = { parseUnary() };
            // A missing operand gives nullptr, and parsePrimary has already recorded why.
            return n->args.first() ? n : nullptr;
        }
        if (take(QLatin1StringView("+")))
            return parseUnary();
        return parsePrimary();
    }

    // Order of checks: end of text, bracket group, quoted text, number, then name or call.
    NodePtr parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_s.size()) {
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        }
        const QChar c = m_s.at(m_pos);
        // Both "(" and "[" group a sub-expression, and each must be closed by its own partner.
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
            ++m_pos;
            NodePtr n = parseOr();
            skipBlanks();
            if (!n)
                return nullptr;
            if (m_pos >= m_s.size() || m_s.at(m_pos) != close) {
                fail(QStringLiteral("缺少“%1”").arg(close));
                return nullptr;
            }
            ++m_pos;
            return n;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    fail(QStringLiteral("文字缺少结束的引号"));
                    return nullptr;
                }
                const QChar x = m_s.at(m_pos++);
                if (x == c) {
                    // A doubled quote inside quoted text stands for one quote character, so
                    // 'it''s' reads as it's.
                    if (m_pos < m_s.size() && m_s.at(m_pos) == c) { // '' stands for '
                        text += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                text += x;
            }
            auto n = std::make_shared<Node>();
            n->literal = Value::ofText(text);
            return n;
        }
        // A number starts with a digit, or with a dot followed by a digit, so ".5" is a number
        // while a lone "." is not.
        if (c.isDigit()
            || (c == QLatin1Char('.') && m_pos + 1 < m_s.size() && m_s.at(m_pos + 1).isDigit())) {
            const qsizetype start = m_pos;
            while (m_pos < m_s.size()
                && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            // Digits and dots are taken greedily, so "1.2.3" is consumed whole and then reported
            // when Decimal::parse gives nothing.
            const auto d = Decimal::parse(QStringView(m_s).mid(start, m_pos - start));
            if (!d) {
                fail(QStringLiteral("数字写法不对：%1").arg(m_s.mid(start, m_pos - start)));
                return nullptr;
            }
            auto n = std::make_shared<Node>();
            n->literal = Value::ofNumber(*d);
            return n;
        }
        // Anything that cannot start a name is reported here, for example a stray ")" or ",".
        if (!isNameChar(c)) {
            fail(QStringLiteral("无法识别的“%1”").arg(c));
            return nullptr;
        }
        QString first = readName();
        skipBlanks();
        // A name directly followed by "(" (blanks allowed in between) is a call, and anything else
        // is a field name.
        if (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char('(')) {
            ++m_pos;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Call;
            // The function name is upper-cased, so call and callProblem compare against upper-case
            // spellings only.
            n->field = first.toUpper();
            skipBlanks();
            if (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char(')')) {
                ++m_pos;
            } else {
                // Each argument is a full expression, separated by "," and ended by ")".
                for (;;) {
                    NodePtr a = parseOr();
                    if (!a)
                        return nullptr;
                    n->args << a;
                    if (take(QLatin1StringView(",")))
                        continue;
                    if (take(QLatin1StringView(")")))
                        break;
                    fail(QStringLiteral("函数 %1 缺少“)”").arg(first));
                    return nullptr;
                }
            }
            // Unknown functions and wrong argument counts fail here, so a check reports them even
            // when no row is evaluated.
            const QString problem = callProblem(n->field, n->args.size());
            if (!problem.isEmpty()) {
                fail(problem);
                return nullptr;
            }
            return n;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Name;
        // "DS.FIELD" splits into data set and field only when a name character follows the dot.
        // Otherwise the dot is left for the caller, which then fails as leftover text.
        if (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char('.') && m_pos + 1 < m_s.size()
            && isNameChar(m_s.at(m_pos + 1))) {
            ++m_pos;
            n->dataSet = first;
            n->field = readName();
        } else {
            n->field = first;
        }
        return n;
    }

    // Returns an empty string when the current character is not a name character.
    QString readName()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && isNameChar(m_s.at(m_pos)))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }

    // Holds a reference, so the string must outlive the Parser. parse meets this by using the
    // Parser only inside one expression.
    const QString &m_s;
    qsizetype m_pos = 0;
    QString m_error;
};

// ---------------------------------------------------------------------------------------------
// Evaluation

bool toNumber(const Value &v, Decimal *out, QString *error)
{
    // Null and blank text count as a default Decimal, and a flag counts as 1 or 0. Dates and
    // unparsable text fail with the value's printed form in the message.
    switch (v.type) {
    case Value::Type::Null:
        *out = Decimal();
        return true;
    case Value::Type::Number:
        *out = v.number;
        return true;
    case Value::Type::Bool:
        *out = Decimal(v.flag ? 1 : 0);
        return true;
    case Value::Type::Text:
        // Whitespace-only text counts the same as empty text.
        if (v.text.trimmed().isEmpty()) {
            *out = Decimal();
            return true;
        }
        if (const auto d = Decimal::parse(v.text)) {
            *out = *d;
            return true;
        }
        break;
    case Value::Type::Date:
        break;
    }
    *error = QStringLiteral("“%1”不是数字").arg(v.toText());
    return false;
}

bool truth(const Value &v, bool *out, QString *error)
{
    // Null is false, and a number is true unless zero. Text of any kind, even empty, and dates are
    // errors, not false.
    switch (v.type) {
    case Value::Type::Null:
        *out = false;
        return true;
    case Value::Type::Bool:
        *out = v.flag;
        return true;
    case Value::Type::Number:
        *out = !v.number.isZero();
        return true;
    default:
        *error = QStringLiteral("条件“%1”不是真假值").arg(v.toText());
        return false;
    }
}

// -1, 0, 1: numbers as numbers, dates as dates, anything else as text.
int compareValues(const Value &a, const Value &b)
{
    using T = Value::Type;
    // Null takes the number path only when the other side is a number, so Null compared with 0
    // goes through toNumber.
    const bool aNum = a.type == T::Number || (a.type == T::Null && b.type == T::Number);
    const bool bNum = b.type == T::Number || (b.type == T::Null && a.type == T::Number);
    if (aNum && bNum) {
        Decimal x;
        Decimal y;
        QString ignored;
        toNumber(a, &x, &ignored);
        toNumber(b, &y, &ignored);
        const auto c = x <=> y;
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.type == T::Date && b.type == T::Date)
        return a.date < b.date ? -1 : (a.date > b.date ? 1 : 0);
    // Text against a number: "5" = 5 holds when the text is that number.
    if ((a.type == T::Number && b.type == T::Text) || (a.type == T::Text && b.type == T::Number)) {
        // When the text does not parse, the code falls through to a text comparison, so 5 compared
        // with "abc" compares "5" against "abc" as strings.
        const auto other = Decimal::parse(a.type == T::Text ? a.text : b.text);
        if (other) {
            const Decimal x = a.type == T::Number ? a.number : *other;
            const Decimal y = b.type == T::Number ? b.number : *other;
            const auto c = x <=> y;
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    // This fallback returns QString::compare's raw result, which may be any negative or positive
    // number. binaryOp uses only its sign.
    return QString::compare(a.toText(), b.toText());
}

// call indexes arguments directly after this check, so it guards a[1] and a[2] even for trees that
// bypassed callProblem.
bool wantArgs(const Node &n, int min, int max, QString *error)
{
    if (n.args.size() >= min && n.args.size() <= max)
        return true;
    *error = min == max
        ? QStringLiteral("函数 %1 需要 %2 个参数").arg(n.field).arg(min)
        : QStringLiteral("函数 %1 需要 %2 到 %3 个参数").arg(n.field).arg(min).arg(max);
    return false;
}

// Arguments are evaluated left to right, and the first failure stops the rest.
bool evalArgs(const Node &n, Resolver &r, QList<Value> *out, QString *error)
{
    for (const NodePtr &a : n.args) {
        Value v;
        if (!evaluate(*a, r, &v, error))
            return false;
        *out << v;
    }
    return true;
}

bool intArg(const Value &v, int *out, QString *error)
{
    // The value is clamped to ±100000 before narrowing to int, so huge counts or places cannot
    // overflow.
    Decimal d;
    if (!toNumber(v, &d, error))
        return false;
    *out = int(std::clamp<qint64>(d.toInt64(), -100000, 100000));
    return true;
}

// Aggregates and IIF are handled before the general argument evaluation, because they must not
// evaluate all their arguments up front.
bool call(const Node &n, Resolver &r, Value *out, QString *error)
{
    const QString &fn = n.field;
    if (isAggregate(fn)) {
        if (!wantArgs(n, fn == QLatin1String("COUNT") ? 0 : 1, 1, error))
            return false;
        // COUNT with no argument gets nullptr, and the Resolver decides what to count.
        return r.aggregate(fn, n.args.isEmpty() ? nullptr : n.args.first().get(), out, error);
    }
    if (fn == QLatin1String("IIF")) {
        if (!wantArgs(n, 3, 3, error))
            return false;
        Value c;
        bool yes = false;
        // Only the chosen branch is evaluated, so IIF(X = 0, 0, Y / X) never divides by zero.
        if (!evaluate(*n.args[0], r, &c, error) || !truth(c, &yes, error))
            return false;
        return evaluate(*n.args[yes ? 1 : 2], r, out, error);
    }
    QList<Value> a;
    if (!evalArgs(n, r, &a, error))
        return false;
    if (fn == QLatin1String("FORMAT") || fn == QLatin1String("FORMATFLOAT")
        || fn == QLatin1String("FORMATDATETIME")) {
        if (!wantArgs(n, 2, 2, error))
            return false;
        // FORMAT(value, 'pattern'); FORMATFLOAT and FORMATDATETIME take the pattern first.
        const bool patternFirst = fn != QLatin1String("FORMAT");
        // For FORMAT the value comes first. FORMATFLOAT and FORMATDATETIME swap the order, taking
        // the pattern first.
        const Value &value = a[patternFirst ? 1 : 0];
        const Value &pattern = a[patternFirst ? 0 : 1];
        // Text given to FORMATFLOAT must parse as a number. The parsed result is discarded, and
        // the original variant still goes to formatValue.
        if (fn == QLatin1String("FORMATFLOAT") && value.type == Value::Type::Text) {
            Decimal d;
            if (!toNumber(value, &d, error))
                return false;
        }
        *out = Value::ofText(formatValue(value.toVariant(), pattern.toText()));
        return true;
    }
    // A value that came straight from data is formatted from its original variant with an empty
    // pattern. A computed value uses toText.
    if (fn == QLatin1String("STR")) {
        if (!wantArgs(n, 1, 1, error))
            return false;
        *out = Value::ofText(a[0].raw.isValid() ? formatValue(a[0].raw, QString()) : a[0].toText());
        return true;
    }
    if (fn == QLatin1String("VAL")) {
        if (!wantArgs(n, 1, 1, error))
            return false;
        Decimal d;
        if (!toNumber(a[0], &d, error))
            return false;
        *out = Value::ofNumber(d);
        return true;
    }
    if (fn == QLatin1String("ROUND") || fn == QLatin1String("ABS") || fn == QLatin1String("INT")) {
        if (!wantArgs(n, 1, fn == QLatin1String("ROUND") ? 2 : 1, error))
            return false;
        Decimal d;
        if (!toNumber(a[0], &d, error))
            return false;
        // Places default to 0, so ROUND(2.5) rounds to a whole number. A second argument is
        // accepted only for ROUND, and it is clamped to 0..Decimal::maxScale.
        int places = 0;
        if (a.size() > 1 && !intArg(a[1], &places, error))
            return false;
        if (fn == QLatin1String("ROUND"))
            d = Money::round(d, std::clamp(places, 0, Decimal::maxScale));
        else if (fn == QLatin1String("ABS"))
            d = d.abs();
        else
            d = d.integerPart();
        *out = Value::ofNumber(d);
        return true;
    }
    if (fn == QLatin1String("TRIM") || fn == QLatin1String("UPPER") || fn == QLatin1String("LOWER")
        || fn == QLatin1String("LEN") || fn == QLatin1String("LENGTH")) {
        if (!wantArgs(n, 1, 1, error))
            return false;
        // All five functions work on the printed form of the value, so LEN(12.50) measures
        // Decimal's string. LEN counts UTF-16 units.
        const QString s = a[0].toText();
        if (fn == QLatin1String("TRIM"))
            *out = Value::ofText(s.trimmed());
        else if (fn == QLatin1String("UPPER"))
            *out = Value::ofText(s.toUpper());
        else if (fn == QLatin1String("LOWER"))
            *out = Value::ofText(s.toLower());
        else
            *out = Value::ofNumber(Decimal(qint64(s.size())));
        return true;
    }
    if (fn == QLatin1String("LEFT") || fn == QLatin1String("RIGHT")) {
        if (!wantArgs(n, 2, 2, error))
            return false;
        int count = 0;
        if (!intArg(a[1], &count, error))
            return false;
        // A negative count is treated as 0 and yields empty text.
        const QString s = a[0].toText();
        *out = Value::ofText(
            fn == QLatin1String("LEFT") ? s.left(std::max(0, count)) : s.right(std::max(0, count)));
        return true;
    }
    if (fn == QLatin1String("MID") || fn == QLatin1String("COPY")) {
        if (!wantArgs(n, 2, 3, error))
            return false;
        // MID and COPY count from 1. MID('abcdef', 2, 3) gives mid(1, 3) = "bcd". A start of 0 or
        // below reads from the first character, and a missing or negative count takes the rest.
        int start = 1;
        int count = -1;
        if (!intArg(a[1], &start, error) || (a.size() > 2 && !intArg(a[2], &count, error)))
            return false;
        *out = Value::ofText(a[0].toText().mid(std::max(0, start - 1), count < 0 ? -1 : count));
        return true;
    }
    *error = QStringLiteral("未知的函数：%1").arg(fn);
    return false;
}

// The left side is always evaluated first. The right side is skipped only for AND and OR.
bool binaryOp(const Node &n, Resolver &r, Value *out, QString *error)
{
    const QString &op = n.field;
    Value a;
    if (!evaluate(*n.args[0], r, &a, error))
        return false;
    // The result is always a flag, never the operand itself. "0 OR 5" gives true, because 5
    // decides it and is truthy.
    if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
        bool x = false;
        if (!truth(a, &x, error))
            return false;
        // The right side is only worked out when it decides.
        if (x == (op == QLatin1String("OR"))) {
            *out = Value::ofBool(x);
            return true;
        }
        // Evaluated only when the left side did not decide, which is a false left for OR and a
        // true left for AND.
        Value b;
        bool y = false;
        if (!evaluate(*n.args[1], r, &b, error) || !truth(b, &y, error))
            return false;
        *out = Value::ofBool(y);
        return true;
    }
    Value b;
    if (!evaluate(*n.args[1], r, &b, error))
        return false;
    using T = Value::Type;
    // "&" always joins the printed forms, even for two numbers: 1 & 2 gives "12".
    if (op == QLatin1String("&")) {
        *out = Value::ofText(a.toText() + b.toText());
        return true;
    }
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<")
        || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">=")) {
        // All six comparisons share compareValues, so they agree on how mixed types are ordered.
        const int c = compareValues(a, b);
        bool result = false;
        if (op == QLatin1String("="))
            result = c == 0;
        else if (op == QLatin1String("<>"))
            result = c != 0;
        else if (op == QLatin1String("<"))
            result = c < 0;
        else if (op == QLatin1String(">"))
            result = c > 0;
        else if (op == QLatin1String("<="))
            result = c <= 0;
        else
            result = c >= 0;
        *out = Value::ofBool(result);
        return true;
    }
    // Dates move by days; two dates give the days between them.
    if (a.type == T::Date && (op == QLatin1String("+") || op == QLatin1String("-"))) {
        // Date minus date gives whole days from b to a, so a date ten days after b gives 10. Any
        // other right side is read as a number of days and may be negative.
        if (b.type == T::Date && op == QLatin1String("-")) {
            *out = Value::ofNumber(Decimal(qint64(b.date.date().daysTo(a.date.date()))));
            return true;
        }
        Decimal days;
        if (!toNumber(b, &days, error))
            return false;
        Value v;
        v.type = T::Date;
        // The day count is taken as an integer through toInt64. Time of day is kept by addDays.
        v.date = a.date.addDays(op == QLatin1String("+") ? days.toInt64() : -days.toInt64());
        *out = v;
        return true;
    }
    // "+" adds numbers and joins anything else: [SPMC+'/'+SL] gives "牛肉面/2".
    if (op == QLatin1String("+")
        && (a.type == T::Text || b.type == T::Text || a.type == T::Date || b.type == T::Date)) {
        *out = Value::ofText(a.toText() + b.toText());
        return true;
    }
    // Reached only when neither side is text or a date, or when the operator is not "+". So "-",
    // "*" and "/" on text need the text to parse as a number.
    Decimal x;
    Decimal y;
    if (!toNumber(a, &x, error) || !toNumber(b, &y, error))
        return false;
    Decimal result;
    if (op == QLatin1String("+")) {
        result = x + y;
    } else if (op == QLatin1String("-")) {
        result = x - y;
    } else if (op == QLatin1String("*")) {
        result = x * y;
    } else {
        if (y.isZero()) {
            *error = QStringLiteral("除数为零");
            return false;
        }
        // Division keeps 10 decimal places and rounds halves away from zero. A zero divisor is
        // rejected before dividing.
        result = x.divided(y, 10, Decimal::Rounding::HalfAwayFromZero);
    }
    // An invalid Decimal signals a result outside Decimal's range, and it is reported instead of
    // printed.
    if (!result.isValid()) {
        *error = QStringLiteral("计算结果超出范围");
        return false;
    }
    *out = Value::ofNumber(result);
    return true;
}

void collectDataSets(const Node &n, QStringList *out)
{
    // Data set names are unique regardless of case, and the first spelling found is kept, in
    // depth-first order.
    if (n.kind == Node::Kind::Name && !n.dataSet.isEmpty()
        && !out->contains(n.dataSet, Qt::CaseInsensitive))
        *out << n.dataSet;
    for (const NodePtr &a : n.args) {
        if (a)
            collectDataSets(*a, out);
    }
}

// numeric marks names used directly as operands of "-", "*", "/", unary minus, SUM, AVG, ROUND,
// ABS or INT. "+" is excluded because it also joins text.
void collectNames(const Node &n, bool numeric, QList<NameUse> *out)
{
    if (n.kind == Node::Kind::Name) {
        out->append(NameUse { n.dataSet, n.field, numeric });
        return;
    }
    // The flag is recomputed at every node, so it reaches only direct children. In "[A*B+C]" A and
    // B are numeric and C is not, and inside ROUND(A+B) neither name is numeric.
    bool inner = false;
    if (n.kind == Node::Kind::Binary)
        inner = n.field == QLatin1String("-") || n.field == QLatin1String("*")
            || n.field == QLatin1String("/");
    else if (n.kind == Node::Kind::Unary)
        inner = n.field == QLatin1String("-");
    else if (n.kind == Node::Kind::Call)
        inner = n.field == QLatin1String("SUM") || n.field == QLatin1String("AVG")
            || n.field == QLatin1String("ROUND") || n.field == QLatin1String("ABS")
            || n.field == QLatin1String("INT");
    // Duplicates are kept, with one entry per occurrence.
    for (const NodePtr &a : n.args) {
        if (a)
            collectNames(*a, inner, out);
    }
}

} // namespace

// The root starts as non-numeric, so a bare name such as "[QTY]" is not marked numeric.
QList<NameUse> namesOf(const Node &node)
{
    QList<NameUse> out;
    collectNames(node, false, &out);
    return out;
}

// Blank text is rejected before parsing, so "[]" and "[  ]" report an empty expression rather than
// an incomplete one.
NodePtr parse(const QString &text, QString *error)
{
    if (text.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("空的表达式“[]”");
        return nullptr;
    }
    return Parser(text).run(error);
}

// Failures are reported through the return value, with error filled by whichever step failed. out
// is meaningful only on success.
bool evaluate(const Node &node, Resolver &resolver, Value *out, QString *error)
{
    switch (node.kind) {
    case Node::Kind::Literal:
        *out = node.literal;
        return true;
    case Node::Kind::Name:
        return resolver.name(node.dataSet, node.field, out, error);
    case Node::Kind::Unary: {
        Value v;
        if (!evaluate(*node.args[0], resolver, &v, error))
            return false;
        // Unary nodes are either NOT or minus, because the parser creates no other kinds.
        if (node.field == QLatin1String("NOT")) {
            bool b = false;
            if (!truth(v, &b, error))
                return false;
            *out = Value::ofBool(!b);
            return true;
        }
        // Unary minus accepts anything toNumber accepts, so -'3' gives -3 and -'' gives the
        // negated default Decimal.
        Decimal d;
        if (!toNumber(v, &d, error))
            return false;
        *out = Value::ofNumber(-d);
        return true;
    }
    case Node::Kind::Binary:
        return binaryOp(node, resolver, out, error);
    case Node::Kind::Call:
        return call(node, resolver, out, error);
    }
    return false;
}

// Reads only Name nodes with an explicit data set prefix. Unqualified names add nothing.
QStringList dataSetsOf(const Node &node)
{
    QStringList out;
    collectDataSets(node, &out);
    return out;
}

// Literal text between expressions is gathered into one segment. For "Total [SUM(X)|0.00] ok" the
// result is the literal "Total ", expression "SUM(X)" with format "0.00", and the literal " ok".
QList<Segment> splitText(const QString &text)
{
    QList<Segment> out;
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching "]": brackets nest, quoted texts are skipped.
        int depth = 0;
        // Inside quotes, brackets and bars are ignored until the same quote character appears
        // again.
        QChar quote;
        // Only the first bar at the outermost bracket level splits expression from format, so bars
        // inside nested brackets or quotes stay in the expression.
        qsizetype bar = -1;
        qsizetype j = i;
        // depth is 0 on entry, so the opening bracket at i raises it to 1, and the loop stops at
        // the bracket that brings it back to 0.
        for (; j < n; ++j) {
            const QChar x = text.at(j);
            if (!quote.isNull()) {
                if (x == quote)
                    quote = QChar();
                continue;
            }
            if (x == QLatin1Char('\'') || x == QLatin1Char('"'))
                quote = x;
            else if (x == QLatin1Char('['))
                ++depth;
            else if (x == QLatin1Char(']') && --depth == 0)
                break;
            else if (x == QLatin1Char('|') && depth == 1 && bar < 0)
                bar = j;
        }
        if (j >= n) { // no closing bracket: the rest prints as it stands
            literal += QStringView(text).mid(i);
            break;
        }
        // Pending literal text is emitted first, so segments keep the order in which they appear
        // in the text.
        if (!literal.isEmpty()) {
            out << Segment { false, literal, {}, {}, false };
            literal.clear();
        }
        Segment s;
        s.isExpression = true;
        // The expression and format are trimmed. An empty format after "|" still sets hasFormat.
        if (bar >= 0) {
            s.expression = text.mid(i + 1, bar - i - 1).trimmed();
            s.format = text.mid(bar + 1, j - bar - 1).trimmed();
            s.hasFormat = true;
        } else {
            s.expression = text.mid(i + 1, j - i - 1).trimmed();
        }
        out << s;
        // Scanning resumes after the closing bracket, so a "]" outside any expression is copied as
        // literal text.
        i = j + 1;
    }
    if (!literal.isEmpty())
        out << Segment { false, literal, {}, {}, false };
    return out;
}

} // namespace report::expr
