#include "stocklists.h"

#include "clock.h"
#include "database.h"
#include "dialect.h"
#include "printtable.h"
#include "errortext.h"
#include "prompt.h"
#include "sqlresultmodel.h"

#include <QCheckBox>
#include "reportwindow.h"

namespace reports {

Query inOutStockQuery(const QDate &from, const QDate &to, const QString &warehouse,
    const QString &category, bool hideZero)
{
    const bool oneWarehouse = warehouse != allWarehouses;
    // Each audited bill line as the quantity it moves into (INQ) or out of (OUTQ) its
    // warehouse, stocktaking differences apart (PD): as the audits move the stock rows. A
    // deposit sale leaves the stock as it is. Transfers move stock only between warehouses, so
    // they count for one warehouse and not for all.
    QStringList moves = {
        QStringLiteral("select x.SPBM, z.RQ, z.CKBM, x.SL as INQ, 0 as OUTQ, 0 as PD "
                       "from rkd_mx x join rkd_zb z on z.ID = x.ID where z.SH = 'T'"),
        QStringLiteral("select x.SPBM, z.RQ, z.CKBM, x.SL, 0, 0 "
                       "from xtd_mx x join xtd_zb z on z.ID = x.ID where z.SH = 'T'"),
        QStringLiteral("select x.SPBM, z.RQ, z.CKBM, 0, x.SL, 0 from xsd_mx x join xsd_zb z "
                       "on z.ID = x.ID where z.SH = 'T' and coalesce(z.MS, 0) <> 2"),
        QStringLiteral("select x.SPBM, z.RQ, z.CKBM, 0, x.SL, 0 "
                       "from thd_mx x join thd_zb z on z.ID = x.ID where z.SH = 'T'"),
        QStringLiteral("select x.SPBM, z.RQ, z.CKBM, 0, 0, x.YKSL "
                       "from pdd_mx x join pdd_zb z on z.ID = x.ID where z.SH = 'T'"),
    };
    if (oneWarehouse) {
        moves << QStringLiteral("select x.SPBM, z.RQ, z.CKBM, 0, x.SL, 0 "
                                "from dbd_mx x join dbd_zb z on z.ID = x.ID where z.SH = 'T'")
              << QStringLiteral("select x.SPBM, z.RQ, z.DRCKBM, x.SL, 0, 0 "
                                "from dbd_mx x join dbd_zb z on z.ID = x.ID where z.SH = 'T'");
    }
    const Dialect dialect = Db::dialect();
    Query q;
    const QVariant start = dialect.dateValue(from);
    q.values << start << start << start << start << dialect.dateValue(to);
    QString where = QStringLiteral("m.RQ <= ?");
    if (oneWarehouse) {
        where += QStringLiteral(" and m.CKBM = ?");
        q.values << warehouse;
    }
    if (!category.isEmpty() && category != QLatin1String("%")) {
        // The chosen category and those under it (codes that begin with it).
        where += QStringLiteral(" and m.SPBM in (select BM from BM_SP where LB like ?)");
        q.values << QString(category + QLatin1Char('%'));
    }
    // A stocktaking's gains and losses of one goods item net out over the range.
    const QString closing = QStringLiteral("round(t.QC + t.RIN - t.ROUT + t.RPD, 4)");
    q.sql = QStringLiteral(
        "select t.SPBM as SPBM, g.MC as SPMC, g.XH as XH, g.SCCJ as SCCJ,\n"
        "  nullif(round(t.QC, 4), 0) as QCSL,\n"
        "  nullif(round(t.RIN + case when t.RPD > 0 then t.RPD else 0 end, 4), 0) as RKSL,\n"
        "  nullif(round(t.ROUT + case when t.RPD < 0 then -t.RPD else 0 end, 4), 0) as CKSL,\n"
        "  %1 as JCSL,\n"
        "  case when g.BM is null then '该商品可能已删除！' else g.BZ end as BZ\n"
        "from (select m.SPBM as SPBM,\n"
        "    sum(case when m.RQ < ? then m.INQ - m.OUTQ + m.PD else 0 end) as QC,\n"
        "    sum(case when m.RQ >= ? then m.INQ else 0 end) as RIN,\n"
        "    sum(case when m.RQ >= ? then m.OUTQ else 0 end) as ROUT,\n"
        "    sum(case when m.RQ >= ? then m.PD else 0 end) as RPD\n"
        "  from (%2) m\n"
        "  where %3\n"
        "  group by m.SPBM) t\n"
        "left join BM_SP g on g.BM = t.SPBM\n"
        "%4"
        "order by t.SPBM")
                .arg(closing, moves.join(QStringLiteral("\n  union all ")), where,
                    hideZero ? QStringLiteral("where %1 <> 0\n").arg(closing) : QString());
    return q;
}

Declaration inOutStockSummary()
{
    Declaration d;
    d.objectName = QStringLiteral("TBBKCHZ");
    d.caption = QStringLiteral("进销存汇总表");
    d.menuItem = QStringLiteral("N3");
    d.printKey = QStringLiteral("bb_jxchz");
    d.sourceTables = { QStringLiteral("BM_SP") };
    d.datesLabel = QStringLiteral("日期范围：");
    d.filterBox = Presence::Absent;
    d.warehouse = Presence::Shown;
    d.warehouseCondition = QStringLiteral("m.CKBM = ?");
    d.fields = { field("SPBM", "商品编码"), field("SPMC", "商品名称"), field("XH", "型号"),
        field("SCCJ", "其他属性"), field("QCSL", "日期范围之前数量"),
        field("RKSL", "增加数量"), field("CKSL", "减少数量"), field("JCSL", "剩余数量"),
        field("BZ", "备注") };
    for (Field &f : d.fields) {
        if (f.name.endsWith(QLatin1String("SL")))
            f.sum = true;
    }
    ExtraControl zero;
    zero.kind = ExtraControl::Kind::Check;
    zero.objectName = QStringLiteral("CheckBox1");
    zero.label = QStringLiteral("不显示零库存商品");
    zero.initial = QStringLiteral("T");
    zero.width = 120;
    ExtraControl category;
    category.kind = ExtraControl::Kind::Lookup;
    category.objectName = QStringLiteral("DBLookupComboBox_LB");
    category.label = QStringLiteral("商品类别：");
    category.lookupSql = QStringLiteral("select BM, MC from BM_SPLB order by BM");
    category.allKey = QStringLiteral("%");
    category.width = 100;
    category.onDateRow = false;
    d.extras = { zero, category };
    d.build = [](ReportWindow *w) {
        const Choices c = w->choices();
        const Query q = inOutStockQuery(c.from, c.to, c.warehouse,
            c.extras.value(QStringLiteral("DBLookupComboBox_LB")),
            c.extras.value(QStringLiteral("CheckBox1")) == QLatin1String("T"));
        if (w->queryModel()->setQuery(q.sql, q.values))
            return true;
        ShowMsg(QStringLiteral("查询失败，列表已清空。\n")
                + ErrorText::database(w->queryModel()->lastError()),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    };
    // The zero-stock choice applies at once to what is listed.
    d.setUp = [](ReportWindow *w) {
        auto *zero = qobject_cast<QCheckBox *>(w->extraControl(QStringLiteral("CheckBox1")));
        QObject::connect(zero, &QCheckBox::toggled, w, [w] {
            if (w->queryModel()->columnCount() > 0)
                w->runQuery();
        });
    };
    d.printVariables = [](const ReportWindow *w, const QString &name) -> QVariant {
        const Choices c = w->choices();
        if (name.compare(QLatin1String("RQ1"), Qt::CaseInsensitive) == 0)
            return c.from;
        if (name.compare(QLatin1String("RQ2"), Qt::CaseInsensitive) == 0)
            return c.to;
        return {};
    };
    return d;
}

Declaration lowStockAlarm()
{
    Declaration d;
    d.objectName = QStringLiteral("TBBKCBJ");
    d.caption = QStringLiteral("商品库存报警表");
    d.menuItem = QStringLiteral("N2");
    d.sourceTables = { QStringLiteral("BM_SP") };
    // Stock rows name their goods in any case, as the stock keys compare; goods without a
    // category alarm like any other.
    d.from = QStringLiteral(
        "BM_SP g left join (select lower(SPBM) as CODE, sum(KCSL) as KCSL from KC_KCDTB "
        "group by lower(SPBM)) k on k.CODE = lower(g.BM)");
    d.fieldPrefix = QStringLiteral("g.");
    d.fixedConditions = { QStringLiteral("g.KCXX > 0"),
        QStringLiteral("coalesce(k.KCSL, 0) < g.KCXX") };
    d.dateCondition.clear();
    d.order = QStringLiteral("g.BM");
    d.dates = Presence::Absent;
    d.filterBox = Presence::Absent;
    d.footer = false;
    d.fields = { field("SPBM", "商品编码", "g.BM"), field("SPMC", "商品名称", "g.MC"),
        field("XH", "型号"), field("DW", "单位"), field("SCCJ", "其他属性"),
        field("KCXX", "最低库存"), field("KCSL", "库存数量", "coalesce(k.KCSL, 0)") };
    ButtonRule design;
    design.button = QStringLiteral("SpeedButton5");
    design.mode = ButtonRule::Mode::Inert;
    // No template: the rows as a plain portrait table.
    ButtonRule print;
    print.button = QStringLiteral("SpeedButton3");
    print.mode = ButtonRule::Mode::Redirect;
    print.action = [](ReportWindow *w) {
        PrintDataSetTable(w->titleText(), QString(), QString(), w->grid(), 9, false, 0, 0, w);
    };
    d.buttons = { design, print };
    return d;
}

} // namespace reports
