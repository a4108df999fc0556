/*
 * Declares the stock reports: the stock detail list, its summary window, the stock movement
 * summary, and the low-stock alarm. Each declaration fills a Declaration with fields, extra
 * controls, button rules and callbacks that a ReportWindow runs. The detail window creates at most
 * one summary window at a time, holds it through a shared QPointer, and passes itself in, so the
 * summary reads the detail's warehouse on every build. inOutStockQuery derives opening, in, out
 * and closing quantities from audited bill lines rather than from the stock table.
 */
#include "stocklists.h"

#include "clock.h"
#include "datagrid.h"
#include "database.h"
#include "dialect.h"
#include "printtable.h"
#include "prompt.h"
#include "mdichild.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "stockmaintenance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include "reportwindow.h"

namespace reports {

namespace {

// 库存明细汇总: the stock of the detail window's warehouse totalled by category, other
// attribute or note.
Declaration stockSummary(QPointer<ReportWindow> detail)
{
    Declaration d;
    d.objectName = QStringLiteral("TBBKCDTBHZ");
    d.caption = QStringLiteral("库存明细汇总");
    d.dates = Presence::Absent;
    d.filterBox = Presence::Absent;
    d.footer = false;
    d.dateCondition.clear();
    Field quantity = field("ZSL", "库存数量");
    quantity.format = quantityFormat;
    Field amount = field("ZJE", "库存金额");
    amount.format = moneyFormat;
    amount.right = QStringLiteral("11");
    d.fields = { field("MC", "按类别"), quantity, amount };
    // Each rule names only a button and leaves the mode at its default.
    for (const char *hidden : { "SpeedButton1", "SpeedButton5", "SpeedButton3" }) {
        ButtonRule rule;
        rule.button = QString::fromLatin1(hidden);
        d.buttons << rule;
    }
    ExtraControl grouping;
    grouping.kind = ExtraControl::Kind::Choice;
    grouping.objectName = QStringLiteral("ComboBox1");
    grouping.label = QStringLiteral("汇总方式：");
    grouping.items = QStringList{ QStringLiteral("按类别"), QStringLiteral("按其他属性"),
        QStringLiteral("按备注") };
    grouping.initial = grouping.items.first();
    grouping.width = 110;
    d.extras = { grouping };
    // detail is a QPointer, so once the detail window is gone the summary falls back to every
    // warehouse.
    d.build = [detail](ReportWindow *w) {
        const QString by = w->extraValue(QStringLiteral("ComboBox1"));
        // An empty grouping choice stops the build with a warning and shows nothing.
        if (by.isEmpty()) {
            ShowMsg(QStringLiteral("请选择汇总方式！"), QStringLiteral("提示："), Prompt::Icon::Warning);
            return false;
        }
        // Group columns from a fixed list; the category shows its code and name.
        QString group = QStringLiteral("S.LB");
        // Grouped by S.LB alone, the category name has to be aggregated; max picks the one name
        // per code. Goods without a category show as ":".
        QString shown = QStringLiteral("coalesce(S.LB, '') || ':' || coalesce(max(C.MC), '')");
        // The other groupings show the raw column, so the shown and grouped expressions are the
        // same.
        if (by == QStringLiteral("按其他属性"))
            shown = group = QStringLiteral("S.SCCJ");
        else if (by == QStringLiteral("按备注"))
            shown = group = QStringLiteral("S.BZ");
        QString sql = QStringLiteral("select %1 as MC, sum(K.KCSL) as ZSL, sum(K.KCJE) as ZJE "
                                     "from KC_KCDTB K join BM_SP S on S.BM = K.SPBM "
                                     "left join BM_SPLB C on C.BM = S.LB")
                          .arg(shown);
        QVariantList values;
        const QString warehouse = detail ? detail->choices().warehouse : allWarehouses;
        if (warehouse != allWarehouses) {
            sql += QStringLiteral(" where K.CKBM = ?");
            values << warehouse;
        }
        // Ordering by coalesce puts null groups among the empty values instead of at a
        // database-dependent end.
        sql += QStringLiteral(" group by %1 order by coalesce(%1, '')").arg(group);
        // The MC column title follows the grouping, and is set before the statement runs.
        w->grid()->setColumnTitle(QStringLiteral("MC"), by);
        return w->showStatement(sql, values);
    };
    d.setUp = [](ReportWindow *w) {
        auto *box = w->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        QObject::connect(box, &QComboBox::currentIndexChanged, w, [w] { w->runQuery(); });
        // A zero-delay timer runs the first query once the event loop resumes, after the window
        // has finished being built.
        QTimer::singleShot(0, w, [w] { w->runQuery(); });
    };
    return d;
}

} // namespace

Declaration stockDetail()
{
    Declaration d;
    d.objectName = QStringLiteral("TKC_KCDTB");
    d.caption = QStringLiteral("库存明细表");
    d.menuItem = QStringLiteral("CD_KCMX");
    d.printKey = QStringLiteral("kc_kcdtb");
    d.sourceTables = { QStringLiteral("KC_KCDTB"), QStringLiteral("BM_SP") };
    // Stock rows name their goods in any case, as the stock keys compare: the code columns
    // compare without case themselves, and a plain equality keeps the join on the goods key
    // (lower() on both sides would compare every stock row with every goods item).
    d.from = QStringLiteral("KC_KCDTB K join BM_SP S on S.BM = K.SPBM");
    // Fields given no expression of their own are read from BM_SP through this prefix; the stock
    // columns name K explicitly.
    d.fieldPrefix = QStringLiteral("S.");
    d.dateCondition.clear();
    d.dates = Presence::Absent;
    d.textKeyOrder = { QStringLiteral("K.CKBM"), QStringLiteral("coalesce(S.LB, '')"),
        QStringLiteral("S.BM") };
    d.warehouse = Presence::Shown;
    d.warehouseCondition = QStringLiteral("K.CKBM = ?");
    const QString money2 = QStringLiteral("0.00");
    // Takes the field by value and returns a formatted copy.
    const auto shown = [](Field f, const QString &format) {
        f.format = format;
        return f;
    };
    Field cost = shown(field("CBJJ", "成本均价", "K.CBJJ"), money2);
    cost.right = QStringLiteral("10");
    // Stock quantity and amount are summed.
    Field quantity = field("KCSL", "库存数量", "K.KCSL");
    quantity.sum = true;
    Field amount = shown(field("KCJE", "库存金额", "K.KCJE"), money2);
    amount.sum = true;
    amount.right = QStringLiteral("11");
    d.fields = { field("BM", "商品编码"), field("MC", "商品名称"), field("TXM", "条形码"),
        field("XH", "型号"), field("SCCJ", "其他属性"), field("BZ", "备注"),
        field("SCPH", "生产批号", "K.SCPH"), cost, quantity, field("JCSL", "寄存数量", "K.JCSL"),
        amount, shown(field("LSJ", "零售价"), money2), shown(field("SJ1", "售价一"), money2),
        shown(field("SJ2", "售价二"), money2), shown(field("SJ3", "售价三"), money2),
        shown(field("SJ4", "售价四"), money2), shown(field("SJ5", "售价五"), money2),
        field("JP", "简拼"), field("LB", "类别"), field("ckbm", "仓库编码", "K.CKBM") };
    d.filterFields = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("TXM"),
        QStringLiteral("JP") };

    ExtraControl category;
    category.kind = ExtraControl::Kind::Tree;
    category.objectName = QStringLiteral("TV_LB");
    category.label = QStringLiteral("商品类别");
    category.lookupSql = QStringLiteral("select BM, BM || '.' || MC from BM_SPLB order by BM");
    // "%" serves as both the all key and the inactive value.
    category.allKey = category.inactiveValue = QStringLiteral("%");
    // The category and those under it; "全部" lists goods without a category too.
    category.condition = QStringLiteral("S.LB like ?");
    category.prefix = true;
    category.width = 120;
    ExtraControl zero;
    zero.kind = ExtraControl::Kind::Choice;
    zero.objectName = QStringLiteral("ComboBox2");
    zero.label = QStringLiteral("查询范围：");
    zero.items = QStringList{ QStringLiteral("全部商品"), QStringLiteral("不显示数量为零的商品"),
        QStringLiteral("只显示数量为零的商品") };
    // The list starts without zero-quantity goods.
    zero.initial = zero.items.at(1);
    zero.width = 150;
    // The first item has no condition, so it lists every quantity.
    zero.itemConditions = { { zero.items.at(1), QStringLiteral("K.KCSL <> 0") },
        { zero.items.at(2), QStringLiteral("K.KCSL = 0") } };
    d.extras = { category, zero };

    d.setUp = [](ReportWindow *w) {
        // Every choice lists at once; the window lists when it opens.
        for (const char *name : { "ComboBox2", "DBLookupComboboxEh_CK" }) {
            auto *box = w->findChild<QComboBox *>(QString::fromLatin1(name));
            QObject::connect(box, &QComboBox::currentIndexChanged, w, [w] { w->runQuery(); });
        }
        QTimer::singleShot(0, w, [w] { w->runQuery(); });

        auto *remove = new QPushButton(QStringLiteral("删除零库存"), w);
        remove->setObjectName(QStringLiteral("Button1"));
        QObject::connect(remove, &QPushButton::clicked, w, [w] {
            // Only the stock the user may see: every warehouse with right "16", else the own.
            const bool all = currentSession && currentSession->hasRight(QStringLiteral("16"));
            // Without right "16", deletion only covers the warehouse chosen in the window.
            const QString warehouse = all ? allWarehouses : w->choices().warehouse;
            if (Ask(all ? QStringLiteral("删除所有仓库中数量为零且没有寄存数量的库存记录吗？")
                        : QStringLiteral("删除本仓库中数量为零且没有寄存数量的库存记录吗？"))
                != Prompt::Answer::Yes)
                return;
            QString error;
            const int rows = StockMaintenance::deleteEmptyStockRows(warehouse, &error);
            // A negative count reports failure; the list is queried again either way.
            if (rows < 0)
                ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
            w->runQuery();
        });
        auto *reset = new QPushButton(QStringLiteral("按商品资料统一成本均价"), w);
        reset->setObjectName(QStringLiteral("HSFS"));
        // Only sessions with right "10" see the cost reset button.
        reset->setVisible(currentSession && currentSession->hasRight(QStringLiteral("10")));
        QObject::connect(reset, &QPushButton::clicked, w, [w] {
            if (Ask(QStringLiteral("所有仓库的库存成本均价都将改为商品资料中的进价，继续吗？"))
                != Prompt::Answer::Yes)
                return;
            QString error;
            if (!StockMaintenance::resetCostsFromGoods(&error))
                ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
            w->runQuery();
        });
        auto *totals = new QPushButton(QStringLiteral("汇总统计"), w);
        totals->setObjectName(QStringLiteral("BitBtn1"));
        // The QPointer lives in a shared_ptr, so every copy of the click handler sees the same
        // summary; the QPointer turns null once the summary is destroyed.
        auto summary = std::make_shared<QPointer<ReportWindow>>();
        QObject::connect(totals, &QPushButton::clicked, w, [w, summary] {
            // One summary, belonging to this window: it goes when this one closes.
            if (!*summary || MdiChild::isClosed(*summary)) {
                // It stays above the detail so both can be read at once.
                *summary = new ReportWindow(stockSummary(w));
                MdiChild::attach(*summary, MdiChild::Mode::StayOnTop);
                // Destroying the detail schedules the summary's deletion.
                QObject::connect(w, &QObject::destroyed, *summary, &QObject::deleteLater);
            }
            MdiChild::bringForward(*summary);
        });
        // Each insert goes before the last item, so the three buttons end up in order: totals,
        // remove, reset.
        w->dateRow()->insertWidget(w->dateRow()->count() - 1, totals);
        w->dateRow()->insertWidget(w->dateRow()->count() - 1, remove);
        w->dateRow()->insertWidget(w->dateRow()->count() - 1, reset);
    };
    return d;
}

Query inOutStockQuery(const QDate &from, const QDate &to, const QString &warehouse,
    const QString &category, bool hideZero)
{
    // For all warehouses, a transfer would add and remove the same quantity, so it is left out.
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
        // A transfer counts as out of CKBM and into DRCKBM; the outer warehouse filter keeps
        // whichever side matches.
        moves << QStringLiteral("select x.SPBM, z.RQ, z.CKBM, 0, x.SL, 0 "
                                "from dbd_mx x join dbd_zb z on z.ID = x.ID where z.SH = 'T'")
              << QStringLiteral("select x.SPBM, z.RQ, z.DRCKBM, x.SL, 0, 0 "
                                "from dbd_mx x join dbd_zb z on z.ID = x.ID where z.SH = 'T'");
    }
    const Dialect dialect = Db::dialect();
    Query q;
    const QVariant start = dialect.dateValue(from);
    // Values follow the placeholder order in the text: four range starts in the inner select, then
    // the end date, then the warehouse and category when given.
    q.values << start << start << start << start << dialect.dateValue(to);
    QString where = QStringLiteral("m.RQ <= ?");
    if (oneWarehouse) {
        where += QStringLiteral(" and m.CKBM = ?");
        q.values << warehouse;
    }
    if (!category.isEmpty() && category != QLatin1String("%")) {
        // The chosen category and those under it (codes that begin with it).
        where += QStringLiteral(" and m.SPBM in (select BM from BM_SP where LB like ?)");
        // Appending "%" matches codes that begin with the category.
        q.values << QString(category + QLatin1Char('%'));
    }
    // A stocktaking's gains and losses of one goods item net out over the range.
    const QString closing = QStringLiteral("round(t.QC + t.RIN - t.ROUT + t.RPD, 4)");
    // nullif shows zero as empty; goods with no BM_SP row keep their movements, with a note in BZ.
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
    // Four fields end in "SL": QCSL, RKSL, CKSL and JCSL. These get summed and take
    // quantityFormat.
    for (Field &f : d.fields) {
        if (f.name.endsWith(QLatin1String("SL"))) {
            f.sum = true;
            f.format = quantityFormat;
        }
    }
    ExtraControl zero;
    zero.kind = ExtraControl::Kind::Check;
    zero.objectName = QStringLiteral("CheckBox1");
    zero.label = QStringLiteral("不显示零库存商品");
    // "T" is the checked value the build compares with, so zero stock starts hidden.
    zero.initial = QStringLiteral("T");
    zero.width = 120;
    // Read by the query itself, which leaves "%" unfiltered.
    const ExtraControl category = goodsCategoryLookup("DBLookupComboBox_LB", "商品类别：");
    d.extras = { zero, category };
    d.build = [](ReportWindow *w) {
        const Choices c = w->choices();
        const Query q = inOutStockQuery(c.from, c.to, c.warehouse,
            c.extras.value(QStringLiteral("DBLookupComboBox_LB")),
            c.extras.value(QStringLiteral("CheckBox1")) == QLatin1String("T"));
        // One row per goods item: read them all at once, so the footer adds up what is read
        // instead of running the year's grouping a second time.
        w->queryModel()->setLoadAll(true);
        return w->showStatement(q.sql, q.values);
    };
    // The zero-stock choice applies at once to what is listed.
    d.setUp = [](ReportWindow *w) {
        auto *zero = qobject_cast<QCheckBox *>(w->extraControl(QStringLiteral("CheckBox1")));
        // Toggling reruns only after a query has produced columns, so it never triggers the first
        // query itself.
        QObject::connect(zero, &QCheckBox::toggled, w, [w] {
            if (w->queryModel()->columnCount() > 0)
                w->runQuery();
        });
    };
    d.printVariables = [](const ReportWindow *w, const QString &name) -> QVariant {
        const Choices c = w->choices();
        // RQ1 and RQ2 match without regard to case and give the chosen range ends; any other name
        // gives a null QVariant.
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
    d.size = QSize(750, 500);
    d.sourceTables = { QStringLiteral("BM_SP") };
    // Stock rows name their goods in any case, as the stock keys compare; goods without a
    // category alarm like any other.
    d.from = QStringLiteral(
        "BM_SP g left join (select lower(SPBM) as CODE, sum(KCSL) as KCSL from KC_KCDTB "
        "group by lower(SPBM)) k on k.CODE = lower(g.BM)");
    d.fieldPrefix = QStringLiteral("g.");
    // Only goods with a positive minimum alarm; goods with no stock rows count as 0, so a minimum
    // of 10 with no stock lists them.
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
    // The fields starting with "KC" are KCXX and KCSL, and both take quantityFormat.
    for (Field &f : d.fields) {
        if (f.name.startsWith(QLatin1String("KC")))
            f.format = quantityFormat;
    }
    ButtonRule design;
    design.button = QStringLiteral("SpeedButton5");
    design.mode = ButtonRule::Mode::Inert;
    // No template: the rows as a plain portrait table.
    ButtonRule print;
    print.button = QStringLiteral("SpeedButton3");
    print.mode = ButtonRule::Mode::Redirect;
    print.action = [](ReportWindow *w) {
        // Unlike the ranking report's print, this passes no footer text and false where the
        // ranking passes true.
        PrintDataSetTable(w->titleText(), QString(), QString(), w->grid(), 9, false, 0, 0, w);
    };
    d.buttons = { design, print };
    return d;
}

} // namespace reports
