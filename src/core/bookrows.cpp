/*
 * Turns a table name into the word users see for its rows, and builds the message for a posting
 * that names a missing row.
 */
#include "bookrows.h"

namespace BookRows {

QString kindOf(const QString &table)
{
    static const struct
    {
        const char *table;
        const char *kind;
    } kinds[] = {
        { "BM_KH", "会员" },
        { "BM_GHS", "供货商" },
        { "BM_CK", "仓库" },
        { "BM_SP", "商品" },
        { "BM_JFSP", "积分商品" },
    };
    for (const auto &k : kinds) {
        // The case-insensitive comparison lets "bm_ghs" match as well.
        if (table.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(k.kind);
    }
    return table;
}

QString missingText(const QString &table, const QString &code)
{
    return QStringLiteral("%1“%2”不存在").arg(kindOf(table), code);
}

} // namespace BookRows
