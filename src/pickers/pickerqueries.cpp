/*
 * Builds the pickers' SELECT statements as text plus an ordered list of bound values. Category
 * prefixes and filter text become LIKE patterns passed as parameters and are never put into the
 * SQL. Each builder appends its values in the order its '?' placeholders appear. filterCondition
 * therefore appends after the values of the earlier placeholders are already in the list. Field
 * lists are fixed here and shared by the grids and by the callers that read rows by name.
 */
#include "pickerqueries.h"

#include "database.h"
#include "textroutines.h"

namespace PickerQueries {
namespace {

const QChar escapeChar = QLatin1Char('\\');

// Backslash and "_" are always escaped, and "%" is escaped only without wildcards. With wildcards
// "*" becomes "%". For example, prefix "01_%" becomes "01\_\%", and filter text "a*b_" becomes
// "a%b\_".
QString escaped(const QString &text, bool wildcards)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == escapeChar || c == QLatin1Char('_') || (!wildcards && c == QLatin1Char('%')))
            out += escapeChar;
        if (wildcards && c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else
            out += c;
    }
    return out;
}

QString like()
{
    return Db::dialect().likeOp();
}

// "F like ? escape '\'" with the dialect's case-insensitive LIKE.
QString likeTerm(const QString &field)
{
    // The C++ literal ESCAPE '\\' reaches SQL as ESCAPE '\', the same character that escaped()
    // inserts.
    return field + QLatin1Char(' ') + like() + QStringLiteral(" ? ESCAPE '\\'");
}

QString qualified(const QStringList &fields, const QString &alias)
{
    QStringList out;
    for (const QString &f : fields)
        out << alias + QLatin1Char('.') + f;
    return out.join(QLatin1Char(','));
}

// In the stock query these fields are read from the stock table K and all others from BM_SP; with
// the left join they are null for goods without a stock row.
const QStringList goodsStockFields = { QStringLiteral("SCPH"), QStringLiteral("YXQZ"),
    QStringLiteral("CBJJ"), QStringLiteral("KCJE"), QStringLiteral("KCSL"), QStringLiteral("JCSL"),
    QStringLiteral("CKBM") };

} // namespace

QString prefixPattern(const QString &prefix)
{
    return escaped(prefix, false) + QLatin1Char('%');
}

QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + escaped(text, true) + QLatin1Char('%');
}

QString filterCondition(
    const QString &table, const QStringList &fields, const QString &typed, QVariantList &values)
{
    const QString text = LookupText(typed, table, fields);
    // LookupText runs first, but an empty typed text or field list adds no condition and no bound
    // value.
    if (typed.isEmpty() || fields.isEmpty())
        return {};
    // A text of control characters only is no text any row holds.
    if (text.isEmpty())
        return QStringLiteral(" and 1=0");
    // The same pattern is bound once per field. For example, "ab" over BM, MC and JP gives three
    // OR'ed LIKE terms and three values "%ab%".
    const QString pattern = containsPattern(text);
    QStringList terms;
    for (const QString &f : fields) {
        terms << likeTerm(f);
        values << pattern;
    }
    return QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QStringList goodsPickerFields()
{
    return { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("TXM"),
        QStringLiteral("XH"), QStringLiteral("DW"), QStringLiteral("SCCJ"), QStringLiteral("BZ"),
        QStringLiteral("JJ"), QStringLiteral("LSJ"), QStringLiteral("SJ1"), QStringLiteral("SJ2"),
        QStringLiteral("SJ3"), QStringLiteral("SJ4"), QStringLiteral("SJ5"), QStringLiteral("JP"),
        QStringLiteral("LB") };
}

QStringList labelGoodsPickerFields()
{
    QStringList f = goodsPickerFields();
    f.insert(5, QStringLiteral("JX")); // after DW
    return f;
}

QStringList stockPickerGridFields()
{
    return { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("TXM"),
        QStringLiteral("XH"), QStringLiteral("SCCJ"), QStringLiteral("BZ"), QStringLiteral("SCPH"),
        QStringLiteral("YXQZ"), QStringLiteral("CBJJ"), QStringLiteral("KCJE"),
        QStringLiteral("JJ"), QStringLiteral("KCSL"), QStringLiteral("LSJ"), QStringLiteral("SJ1"),
        QStringLiteral("SJ2"), QStringLiteral("SJ3"), QStringLiteral("SJ4"), QStringLiteral("SJ5"),
        QStringLiteral("LB") };
}

QStringList stockPickerFields()
{
    return stockPickerGridFields()
        + QStringList { QStringLiteral("DW"), QStringLiteral("JFGZ"), QStringLiteral("TJF"),
              QStringLiteral("TDZ"), QStringLiteral("JP"), QStringLiteral("JX"),
              QStringLiteral("KCXX"), QStringLiteral("TJE"), QStringLiteral("TSL"),
              QStringLiteral("PZWH"), QStringLiteral("JCSL"), QStringLiteral("CKBM") };
}

QStringList goodsFilterFields()
{
    return { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("JP") };
}

BoundSql goodsList(
    const QStringList &fields, const QString &prefix, const QString &filter, bool byCategory)
{
    BoundSql b;
    // Bound first because "LB like ?" is the first placeholder. An empty prefix gives "%", which
    // matches every non-null LB.
    b.values << prefixPattern(prefix);
    b.sql = QStringLiteral("select ") + fields.join(QLatin1Char(','))
        + QStringLiteral(" from BM_SP where ") + likeTerm(QStringLiteral("LB"))
        + filterCondition(QStringLiteral("BM_SP"), goodsFilterFields(), filter, b.values)
        + (byCategory ? QStringLiteral(" order by LB,BM") : QStringLiteral(" order by BM"));
    return b;
}

BoundSql stockGoods(const QString &warehouse, const QString &prefix, const QString &nofkc, int mode,
    const QString &filter)
{
    // Case trace: "F" with mode 0 gives a left join with no quantity test. "T", or mode 1, gives
    // an inner join with K.KCSL>0. Any other setting with mode 0, or "F" with a mode other than 0
    // or 1, gives an inner join with any quantity.
    const bool inner = nofkc != QLatin1String("F") || mode != 0;
    const bool positiveOnly = nofkc == QLatin1String("T") || mode == 1;
    QStringList select;
    for (const QString &f : stockPickerFields())
        select << (goodsStockFields.contains(f) ? QStringLiteral("K.") : QStringLiteral("S.")) + f;
    QStringList filterFields;
    for (const QString &f : goodsFilterFields())
        filterFields << QStringLiteral("S.") + f;

    BoundSql b;
    // The warehouse comes before the prefix because "K.CKBM=?" in the join precedes "S.LB like ?"
    // in the where clause.
    b.values << warehouse << prefixPattern(prefix);
    b.sql = QStringLiteral("select ") + select.join(QLatin1Char(','))
        + QStringLiteral(" from BM_SP S ")
        + (inner ? QStringLiteral("inner join") : QStringLiteral("left join"))
        + QStringLiteral(" KC_KCDTB K on K.SPBM=S.BM and K.CKBM=?")
        + (positiveOnly ? QStringLiteral(" and K.KCSL>0") : QString()) + QStringLiteral(" where ")
        + likeTerm(QStringLiteral("S.LB")) + filterCondition(QStringLiteral("BM_SP"), filterFields, filter, b.values)
        + QStringLiteral(" order by S.LB,S.BM,K.YXQZ");
    return b;
}

QStringList customerGridFields()
{
    return { QStringLiteral("BM"), QStringLiteral("CKBM"), QStringLiteral("MC"),
        QStringLiteral("KH"), QStringLiteral("XB"), QStringLiteral("DH"), QStringLiteral("QTDH"),
        QStringLiteral("DW"), QStringLiteral("DZ"), QStringLiteral("SYJF"), QStringLiteral("BZ") };
}

QStringList customerFields()
{
    return customerGridFields()
        + QStringList { QStringLiteral("LJ"), QStringLiteral("QQ"), QStringLiteral("SR"),
              QStringLiteral("SRBAK"), QStringLiteral("JG"), QStringLiteral("ZJF"),
              QStringLiteral("DXJF"), QStringLiteral("LJXF"), QStringLiteral("ZHYE") };
}

QStringList customerFilterFields()
{
    return { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("KH"),
        QStringLiteral("QTDH"), QStringLiteral("JP"), QStringLiteral("DH") };
}

BoundSql customers(bool perWarehouse, const QString &warehouse, const QString &filter)
{
    BoundSql b;
    b.sql = QStringLiteral("select ") + customerFields().join(QLatin1Char(','))
        + QStringLiteral(" from BM_KH where ");
    // The walk-in customer "999" is listed beside the warehouse's own members.
    if (perWarehouse) {
        b.sql += QStringLiteral("(CKBM=? or BM=?)");
        b.values << warehouse << QStringLiteral("999");
    } else {
        // "1=1" gives the " and ..." of filterCondition a condition to attach to.
        b.sql += QStringLiteral("1=1");
    }
    b.sql += filterCondition(QStringLiteral("BM_KH"), customerFilterFields(), filter, b.values);
    b.sql += QStringLiteral(" order by BM");
    return b;
}

QStringList supplierFields()
{
    return { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("LXR"),
        QStringLiteral("DH"), QStringLiteral("DZ"), QStringLiteral("BZ") };
}

BoundSql suppliers(const QString &filter)
{
    BoundSql b;
    b.sql = QStringLiteral("select ") + supplierFields().join(QLatin1Char(','))
        + QStringLiteral(" from BM_GHS where 1=1")
        + filterCondition(
            QStringLiteral("BM_GHS"), { QStringLiteral("BM"), QStringLiteral("MC") }, filter, b.values)
        + QStringLiteral(" order by BM");
    return b;
}

} // namespace PickerQueries
