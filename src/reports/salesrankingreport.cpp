/*
 * Builds the goods sales ranking report, which nets audited sales against audited sales returns
 * per goods item over a date range. buildRanking runs the grouped statement, reads every row into
 * memory, and calls rank. rank takes the checked radio button's figure, orders the in-memory rows
 * by it, writes positions into MC, and re-sorts on MC. The radio buttons added in addRankingChoice
 * rerank the rows already held, without running the statement again. Print and design buttons are
 * redirected or made inert.
 */
#include "salesrankingreport.h"

#include "clock.h"
#include "database.h"
#include "dialect.h"
#include "errortext.h"
#include "printtable.h"
#include "prompt.h"
#include "reportquery.h"
#include "reportwindow.h"
#include "resulttable.h"
#include "session.h"
#include "sqlresultmodel.h"

#include <QRadioButton>

namespace reports {

namespace {

// The radio buttons and the figure each ranks by.
const char *const rankings[][3] = { { "RadioButton1", "销售数排行", "SXSL" },
    { "RadioButton2", "销售金额排行", "SXJE" }, { "RadioButton3", "销售利润排行", "SXML" } };

// Ranks the rows by the chosen figure (largest first, ties in code order) and shows them in
// rank order; without a choice the rows stay in code order without ranks.
void rank(ReportWindow *w)
{
    // If more than one listed button were checked, the last one in rankings would decide.
    QString figure;
    for (const auto &r : rankings) {
        auto *b = w->findChild<QRadioButton *>(QLatin1String(r[0]));
        if (b && b->isChecked())
            figure = QLatin1String(r[2]);
    }
    if (figure.isEmpty())
        return;
    // Ranking needs the rows in memory; without them the order stays untouched.
    ResultTable *table = w->rowsInMemory();
    if (!table)
        return;
    table->setIndexOrder({ figure, QStringLiteral("SPBM") }, { figure });
    const int mc = table->fieldIndex(QStringLiteral("MC"));
    table->beginUpdate();
    // Ranks follow row position, so ties get distinct consecutive ranks: SXJE values 500, 500 and
    // 200 give 1, 2 and 3, with the two 500s in SPBM order.
    for (int r = 0; r < table->rowCount(); ++r)
        table->setValue(r, mc, r + 1);
    table->endUpdate();
    // Sorting on MC afterwards shows the rows in rank order, whatever the order the figure sort
    // left.
    table->setIndexOrder({ QStringLiteral("MC") });
}

bool buildRanking(ReportWindow *w)
{
    const Choices c = w->choices();
    const Dialect dialect = Db::dialect();
    QVariantList values;
    QStringList parts;
    for (const bool sales : { true, false }) {
        // Return lines are negated before the sum, so 10 sold and 3 returned give SXSL 7.
        const QString sign = sales ? QString() : QStringLiteral("-");
        QString part = QStringLiteral(
            "select m.SPBM, m.SPMC, m.TXM, m.XH, m.DW, %1m.SL as SL, %1m.JE as JE, %1m.ML as ML "
            "from %2 z join %3 m on m.ID = z.ID where z.SH = 'T' and z.RQ >= ? and z.RQ <= ?")
                           .arg(sign, sales ? QStringLiteral("XSD_ZB") : QStringLiteral("XTD_ZB"),
                               sales ? QStringLiteral("XSD_MX") : QStringLiteral("XTD_MX"));
        // Each part binds its own from and to, plus the warehouse unless every warehouse is
        // chosen.
        values << dialect.dateValue(c.from) << dialect.dateValue(c.to);
        if (c.warehouse != allWarehouses) {
            part += QStringLiteral(" and z.CKBM = ?");
            values << c.warehouse;
        }
        parts << part;
    }
    // SCCJ and MC are typed nulls, so the result set keeps both columns; MC is only ever filled by
    // rank.
    const QString sql = QStringLiteral(
        "select SPBM, SPMC, TXM, XH, DW, cast(null as varchar(10)) as SCCJ, sum(SL) as SXSL, "
        "sum(JE) as SXJE, sum(ML) as SXML, cast(null as integer) as MC from (%1) t "
        "group by SPBM, SPMC, TXM, XH, DW order by SPBM")
                            .arg(parts.join(QStringLiteral(" union all ")));
    if (!w->showStatement(sql, values))
        return false;
    // Read once: the copy in memory and a later regrouping then run no statement again.
    w->queryModel()->fetchAll();
    // rank runs on the rows just fetched, so the checked figure applies to every new query.
    rank(w);
    return true;
}

void addRankingChoice(ReportWindow *w)
{
    // Without a session, or without right "10", the profit ranking stays hidden.
    const bool maySeeProfit = currentSession && currentSession->hasRight(QStringLiteral("10"));
    for (const auto &r : rankings) {
        auto *b = new QRadioButton(QString::fromUtf8(r[1]), w);
        b->setObjectName(QLatin1String(r[0]));
        if (QLatin1String(r[2]) == QLatin1String("SXML") && !maySeeProfit)
            b->setVisible(false);
        w->dateRow()->insertWidget(w->dateRow()->count() - 1, b);
        // toggled fires on both the button turned off and the one turned on; only the one turned
        // on reranks, and only once countText is non-empty.
        QObject::connect(b, &QRadioButton::toggled, w, [w](bool on) {
            if (on && w->countText().size() > 0)
                rank(w);
        });
    }
}

} // namespace

Declaration salesRanking()
{
    Declaration d;
    d.objectName = QStringLiteral("Tbbxsdmxtj");
    d.caption = QStringLiteral("商品销售排行");
    d.menuItem = QStringLiteral("CD_XSPH");
    d.filterBox = Presence::Absent;
    d.footer = false;
    d.datesLabel = QStringLiteral("日期范围：");
    d.warehouse = Presence::Shown;
    Field quantity = field("SXSL", "销售数量");
    quantity.format = quantityFormat;
    Field amount = field("SXJE", "销售金额");
    amount.format = moneyFormat;
    Field profit = field("SXML", "销售利润");
    profit.format = moneyFormat;
    profit.right = QStringLiteral("10");
    d.fields = { field("SPBM", "商品编码"), field("SPMC", "商品名称"), field("TXM", "条形码"),
        field("XH", "型号"), field("DW", "单位"), field("SCCJ", "生产厂家"), quantity, amount,
        profit, field("MC", "名次") };
    d.setUp = addRankingChoice;
    d.build = buildRanking;
    ButtonRule design;
    design.button = QStringLiteral("SpeedButton5");
    // The design button gets an inert rule.
    design.mode = ButtonRule::Mode::Inert;
    // No template: the rows as a table, today's date at the foot of each page.
    d.buttons = { design, redirect("SpeedButton3", [](ReportWindow *w) {
                     PrintDataSetTable(w->titleText(), QString(),
                         Clock::today().toString(QStringLiteral("yyyy-MM-dd")), w->grid(), 9, true,
                         0, 0, w);
                 }) };
    return d;
}

} // namespace reports
