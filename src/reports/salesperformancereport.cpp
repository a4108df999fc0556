/*
 * Builds the sales performance report and its per-handler detail dialog from one shared SQL
 * fragment of commission lines. commissionLines unions audited sales lines (SORT 1) with negated
 * sales return lines (SORT 2) and collects the bound values in placeholder order. buildSummary
 * groups that fragment by JBR and, only after the statement shows, records the range and warehouse
 * it used as properties on the window. The detail button reads the handler from the current grid
 * row, reuses those recorded choices, and opens CommissionDetail, which runs the same fragment for
 * one handler and fills a ResultTable in memory with a total row placed first.
 */
#include "salesperformancereport.h"

#include "database.h"
#include "datagrid.h"
#include "dialect.h"
#include "errortext.h"
#include "prompt.h"
#include "reportquery.h"
#include "reportwindow.h"
#include "resulttable.h"
#include "schema.h"
#include "sqlresultmodel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace reports {

namespace {

// The last query's choices, which the detail takes over.
struct Ran
{
    QDate from;
    QDate to;
    QString warehouse;
};

// Reads back the properties buildSummary stores; until a build has succeeded they are unset, which
// gives null dates and an empty warehouse.
Ran lastRun(const ReportWindow *w)
{
    return { w->property("ranFrom").toDate(), w->property("ranTo").toDate(),
        w->property("ranWarehouse").toString() };
}

bool buildSummary(ReportWindow *w)
{
    const Choices c = w->choices();
    // The all-warehouses choice becomes an empty string, which commissionLines takes as no
    // warehouse filter.
    const QString warehouse = c.warehouse == allWarehouses ? QString() : c.warehouse;
    QVariantList values;
    // Each placeholder in the fragment adds to values in text order, so the outer statement binds
    // values unchanged; the outer text adds no placeholders of its own.
    const QString lines = commissionLines(c.from, c.to, warehouse, QVariant(), &values);
    const QString sql = QStringLiteral(
        "select JBR as MC, sum(case when SORT = 1 then SL end) as XSSL, "
        "sum(case when SORT = 1 then JE end) as XSJE, sum(case when SORT = 2 then -SL end) as "
        "THSL, "
        "sum(case when SORT = 2 then -JE end) as THJE, sum(SL) as SJSL, sum(JE) as SJJE, "
        "sum(ZTSL) as TC_SL, sum(ZTJE) as TC_JE, sum(ZTSL + ZTJE) as HJ from (%1) t "
        "group by JBR order by JBR")
                            .arg(lines);
    // One row per handler: read whole, which lets a server share the year's work among its
    // workers.
    w->queryModel()->setLoadAll(true);
    // The choices are recorded only after the statement has shown, so the detail follows the rows
    // on screen and not choices changed since.
    if (!w->showStatement(sql, values))
        return false;
    w->setProperty("ranFrom", c.from);
    w->setProperty("ranTo", c.to);
    // The mapped warehouse is stored, so an empty value also carries "all warehouses" on to the
    // detail.
    w->setProperty("ranWarehouse", warehouse);
    return true;
}

void openDetail(ReportWindow *w)
{
    const QModelIndex current = w->grid()->currentIndex();
    const int column = w->grid()->columnOf(QStringLiteral("MC"));
    // No current row, or a grid without an MC column, opens nothing.
    if (!current.isValid() || column < 0)
        return;
    // The handler is read from the data set at the current row, not from the cell's display text.
    const QString handler
        = w->grid()->dataSet()->index(current.row(), column).data(Qt::EditRole).toString();
    if (handler.isEmpty())
        return;
    const Ran ran = lastRun(w);
    // The dialog is modal and lives on the stack; exec returns once it closes.
    CommissionDetail detail(handler, ran.from, ran.to, ran.warehouse, w);
    detail.exec();
}

void addDetailButton(ReportWindow *w)
{
    auto *b = new QPushButton(QStringLiteral("明细查询"), w);
    b->setObjectName(QStringLiteral("Button1"));
    // Inserting at count() - 1 places the button just before the row's last item.
    w->dateRow()->insertWidget(w->dateRow()->count() - 1, b);
    QObject::connect(b, &QPushButton::clicked, w, [w] { openDetail(w); });
}

} // namespace

QString commissionLines(const QDate &from, const QDate &to, const QString &warehouse,
    const QVariant &handler, QVariantList *values)
{
    const Dialect dialect = Db::dialect();
    QStringList parts;
    // values is cleared first, so a list reused across calls only ever holds this statement's
    // values.
    values->clear();
    for (const int sort : { 1, 2 }) {
        // Returns negate quantity, amount, margin and both commissions, so a sum over both kinds
        // nets them: 10 sold and 3 returned give SL 7.
        const QString sign = sort == 1 ? QString() : QStringLiteral("-");
        // The left join keeps lines whose goods have no BM_SP row; their TSL and TJE are null, and
        // coalesce turns the commission into 0. Worked: SL 3, TSL 2, JE 100, TJE 5 gives ZTSL 6
        // and ZTJE 5.00, since 100.0 keeps the division fractional.
        QString part = QStringLiteral(
            "select %1 as SORT, z.RQ, '%2' as LX, z.ID, coalesce(z.JBR, '') as JBR, m.SPBM, "
            "m.SPMC, m.XH, m.DW, m.SCCJ, %3m.SL as SL, m.DJ, %3m.JE as JE, %3m.ML as LR, s.TSL, "
            "s.TJE, %3m.SL * coalesce(s.TSL, 0) as ZTSL, %3m.JE * coalesce(s.TJE, 0) / 100.0 as "
            "ZTJE "
            "from %4 z join %5 m on m.ID = z.ID left join BM_SP s on s.BM = m.SPBM "
            "where z.SH = 'T' and z.RQ >= ? and z.RQ <= ?")
                           .arg(sort)
                           .arg(sort == 1 ? QStringLiteral("销售出库单")
                                          : QStringLiteral("销售退货单"),
                               sign,
                               sort == 1 ? QStringLiteral("XSD_ZB") : QStringLiteral("XTD_ZB"),
                               sort == 1 ? QStringLiteral("XSD_MX") : QStringLiteral("XTD_MX"));
        *values << dialect.dateValue(from) << dialect.dateValue(to);
        // Every part binds from and to, then the warehouse and handler when given, so with
        // warehouse W and no handler values hold from, to, W, from, to, W.
        if (!warehouse.isEmpty()) {
            part += QStringLiteral(" and z.CKBM = ?");
            *values << warehouse;
        }
        // A null QVariant means every handler; an empty handler string still filters, and matches
        // lines whose JBR is null through coalesce.
        if (!handler.isNull()) {
            part += QStringLiteral(" and coalesce(z.JBR, '') = ?");
            *values << handler.toString();
        }
        parts << part;
    }
    // union all keeps identical lines from both kinds instead of merging them.
    return parts.join(QStringLiteral(" union all "));
}

Declaration salesPerformance()
{
    Declaration d;
    d.objectName = QStringLiteral("Tbbxsdhz");
    d.caption = QStringLiteral("销售业绩汇总表");
    d.menuItem = QStringLiteral("CD_XSDYJCX");
    d.printKey = QStringLiteral("bb_xsd_HZ");
    d.filterBox = Presence::Absent;
    d.footer = false;
    d.warehouse = Presence::Shown;
    Field handler = field("MC", "经办人名称");
    // The grid title carries a "|" that the plain title lacks.
    handler.gridTitle = QStringLiteral("经办人|名称");
    d.fields = { handler, field("XSSL", "销售数量"), field("XSJE", "销售金额"),
        field("THSL", "退货数量"), field("THJE", "退货金额"), field("SJSL", "总数量"),
        field("SJJE", "总金额"), field("TC_SL", "数量提成"), field("TC_JE", "金额提成"),
        field("HJ", "提成合计") };
    // Quantities sold, returned and net; the rest are amounts and commissions.
    const QStringList quantities = { QStringLiteral("XSSL"), QStringLiteral("THSL"),
        QStringLiteral("SJSL") };
    // MC is the only field left unformatted; quantity columns take quantityFormat and everything
    // else takes moneyFormat.
    for (Field &f : d.fields) {
        if (f.name != QLatin1String("MC"))
            f.format = quantities.contains(f.name) ? quantityFormat : moneyFormat;
    }
    d.setUp = addDetailButton;
    d.build = buildSummary;
    return d;
}

} // namespace reports

CommissionDetail::CommissionDetail(const QString &handler, const QDate &from, const QDate &to,
    const QString &warehouse, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TBBTCMX"));
    setWindowTitle(QStringLiteral("明细查询"));
    // The table and grid are parented to the dialog and go with it.
    m_table = new ResultTable(this);
    const char *const fields[][2] = { { "SORT", "" }, { "RQ", "单据日期" }, { "LX", "单据类型" },
        { "ID", "单据编号" }, { "SPBM", "商品编码" }, { "SPMC", "商品名称" }, { "XH", "型号" },
        { "DW", "单位" }, { "SCCJ", "其他属性" }, { "SL", "销售数量" }, { "DJ", "销售单价" },
        { "JE", "销售金额" }, { "LR", "销售毛利" }, { "TSL", "提成点数|数量" },
        { "TJE", "提成点数|金额" }, { "ZTSL", "提成额|数量" }, { "ZTJE", "提成额|金额" },
        { "HJ", "提成额|合计" } };
    const QStringList texts = { "LX", "ID", "SPBM", "SPMC", "XH", "DW", "SCCJ" };
    for (const auto &f : fields) {
        const QString name = QString::fromLatin1(f[0]);
        // SORT is an integer, RQ a date, the fields named in texts are memos, and all the rest are
        // floats.
        const FieldType type = name == QLatin1String("SORT") ? FieldType::Integer
            : name == QLatin1String("RQ")                    ? FieldType::Date
            : texts.contains(name)                           ? FieldType::Memo
                                                             : FieldType::Float;
        // The table keeps only the part after the last "|": "提成点数|数量" becomes "数量". Titles without
        // a "|" are used whole.
        m_table->addField(name, type, 0, QString::fromUtf8(f[1]).section(u'|', -1));
    }
    QVariantList values;
    const QString sql = reports::commissionLines(from, to, warehouse, handler, &values)
        + QStringLiteral(" order by 2, 1, 4");
    QSqlQuery q = Db::query(sql, values);
    if (!q.isActive())
        ShowMsg(QStringLiteral("查询失败：\n") + ErrorText::reading(q.lastError().text()),
            QStringLiteral("提示"), Prompt::Icon::Warning);
    Decimal totalQuantity, totalAmount;
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        // Only the first 17 columns are read from the query; HJ has no query column and is
        // appended below.
        for (int i = 0; i < 18 - 1; ++i) {
            const QString name = QString::fromLatin1(fields[i][0]);
            QVariant v = q.record().value(name);
            // A date that comes back as text is cut to its first ten characters and parsed as ISO;
            // if that fails, the raw value stays.
            if (name == QLatin1String("RQ"))
                v = QDate::fromString(v.toString().left(10), Qt::ISODate).isValid()
                    ? QVariant(QDate::fromString(v.toString().left(10), Qt::ISODate))
                    : v;
            // Price, amount and margin 0 of a sale show empty.
            if (q.value(0).toInt() == 1
                && (name == QLatin1String("DJ") || name == QLatin1String("JE")
                    || name == QLatin1String("LR"))
                && Decimal::fromVariant(v).isZero())
                v = QVariant();
            row << v;
        }
        const Decimal zt = Decimal::fromVariant(q.record().value(QStringLiteral("ZTSL")));
        const Decimal zj = Decimal::fromVariant(q.record().value(QStringLiteral("ZTJE")));
        totalQuantity += zt;
        totalAmount += zj;
        // Per line, HJ = ZTSL + ZTJE is summed as Decimal and goes to double through its string
        // form; 6 + 5.00 gives 11.
        row << (zt + zj).toString().toDouble();
        rows << row;
    }
    // The total row stands first.
    QVariantList total(18);
    // Index 2 is LX, so the label stands in the document-type column.
    total[2] = QStringLiteral("合  计");
    // Indices 15 to 17 are ZTSL, ZTJE and HJ in the order of fields.
    total[15] = totalQuantity.toString().toDouble();
    total[16] = totalAmount.toString().toDouble();
    total[17] = (totalQuantity + totalAmount).toString().toDouble();
    rows.prepend(total);
    m_table->appendRows(rows);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_table);
    for (const auto &f : fields) {
        const QString title = QString::fromUtf8(f[1]);
        // Only two-part titles reach the grid in full, so these columns keep both levels there.
        if (title.contains(u'|'))
            m_grid->setColumnTitle(QString::fromLatin1(f[0]), title);
    }
    // Amounts and commissions in money's two places, the rates at the places they keep.
    m_table->setDisplayFormat(QStringList{ QStringLiteral("DJ"), QStringLiteral("JE"),
                                  QStringLiteral("LR"), QStringLiteral("ZTSL"),
                                  QStringLiteral("ZTJE"), QStringLiteral("HJ") },
        reports::moneyFormat);
    m_table->setDisplayFormat(QStringLiteral("SL"), reports::quantityFormat);
    // Both rates use BM_SP.TSL's scale, which TJE shares.
    m_table->setDisplayFormat(QStringList{ QStringLiteral("TSL"), QStringLiteral("TJE") },
        DisplayFormat::generalPattern(schema::moneyScale(QStringLiteral("BM_SP"),
            QStringLiteral("TSL"))));
    // SORT is loaded only so rows can be typed and ordered; it stays hidden.
    m_grid->setColumnVisible(QStringLiteral("SORT"), false);
    m_grid->setColumnRight(QStringLiteral("LR"), QStringLiteral("10"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    resize(900, 500);
}
