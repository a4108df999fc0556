/*
 * Builds the report declarations for the bill lists: one header list per bill kind, read from its
 * header table, and one line list per bill kind, joining its line table to its header table. Each
 * small helper takes a Field by value, sets one property and returns the copy, so the helpers
 * nest, as in cost(summed(...)). headerList and lineList fill in the shared from clause,
 * conditions and order. Each bill then overrides its fields, presences, filter fields and extras.
 * salesScaledFields and the scale factor and mark from the header feed the sales list's extra
 * button, which setUp adds once the report window exists.
 */
#include "billlists.h"

#include "datagrid.h"
#include "reportwindow.h"
#include "schema.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QToolButton>

namespace reports {

namespace {

// A reference bound to moneyFormat, not a separate string; it is the money format used by every
// amount column below.
const QString &money2 = moneyFormat;

// Every builder starts here; the other helpers only change what field() returns.
Field plain(const char *name, const char *label)
{
    return field(name, label);
}

// Sets only the display format; the column is not summed.
Field shown(const char *name, const char *label, const QString &format)
{
    Field f = plain(name, label);
    f.format = format;
    return f;
}

// Adds the sum flag on top of shown; the quantity columns ZSL and SL call it without a format.
Field summed(const char *name, const char *label, const QString &format = {})
{
    Field f = shown(name, label, format);
    f.sum = true;
    return f;
}

// Like the helpers after it, this takes the field by value and returns the changed copy, so any
// number of them can wrap one field.
Field emphasised(Field f)
{
    f.emphasised = true;
    return f;
}

// Costs and margins: only with the other right "10", in the grid and everywhere else.
Field cost(Field f)
{
    // Applied outside summed(...), so a cost column keeps its sum flag and format.
    f.right = QStringLiteral("10");
    return f;
}

Field notInGrid(Field f)
{
    // The field stays in the declaration's list and only loses its grid column, as the JX and SCPH
    // fields of the line lists do.
    f.inGrid = false;
    return f;
}

Field from(Field f, const QString &expr)
{
    // Gives the expression a column is read from when its name is not a column of the default
    // table; headerDate reads z.RQ under the name rq.
    f.expr = expr;
    return f;
}

Field titled(Field f, const char *title)
{
    // Sets a grid title apart from the label; the transfer list's titles put a shared prefix
    // before "|" and the column name after it.
    f.gridTitle = QString::fromUtf8(title);
    return f;
}

QStringList fields(std::initializer_list<const char *> names)
{
    // Converts Latin-1 names in the given order; this feeds the filter fields, the sales scaled
    // fields and the choice box's lists.
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

// What every header list shares: the header table as "z", the date range, the audit
// conditions (Null and empty are not audited), the debt conditions of headers, the warehouse
// column and the order.
Declaration headerList(const char *objectName, const char *caption, const char *menuItem,
    const char *table, const char *printKey, const char *billItem)
{
    Declaration d;
    d.objectName = QString::fromLatin1(objectName);
    d.caption = QString::fromUtf8(caption);
    d.menuItem = QString::fromLatin1(menuItem);
    d.printKey = QString::fromLatin1(printKey);
    d.billItem = QString::fromLatin1(billItem);
    // The from clause aliases the table as z, and every condition and the order below depend on
    // that alias, so a declaration that replaces from must keep z, as the DJF list does.
    d.sourceTables = { QString::fromLatin1(table) };
    d.from = QString::fromLatin1(table) + QStringLiteral(" z");
    // One ? placeholder, bound to the chosen warehouse; the fkd list clears this condition and the
    // djf list rewrites it.
    d.warehouseCondition = QStringLiteral("z.CKBM = ?");
    // The two audit conditions split the rows with no gap: only SH = 'T' is audited, and every
    // other value, null included, lands here, because a bare null <> 'T' would leave the row out
    // of both.
    d.unauditedCondition = QStringLiteral("coalesce(z.SH, '') <> 'T'");
    d.auditedCondition = QStringLiteral("z.SH = 'T'");
    // Header debt splits at zero: a positive QK is debt, and zero or a negative QK counts as none.
    d.debtCondition = QStringLiteral("z.QK > 0");
    d.noDebtCondition = QStringLiteral("z.QK <= 0");
    // ID breaks ties between bills of the same date, so the row order is stable.
    d.order = QStringLiteral("z.RQ, z.ID");
    return d;
}

// What every line list shares: lines "x" of audited headers "z" of the date range, the debt
// conditions of lines (any debt, none), the order by date, bill and goods.
Declaration lineList(const char *objectName, const char *caption, const char *menuItem,
    const char *header, const char *lines, const char *printKey, const char *billItem)
{
    Declaration d;
    d.objectName = QString::fromLatin1(objectName);
    d.caption = QString::fromUtf8(caption);
    d.menuItem = QString::fromLatin1(menuItem);
    d.printKey = QString::fromLatin1(printKey);
    d.billItem = QString::fromLatin1(billItem);
    // The line table is listed first, then its header.
    d.sourceTables = { QString::fromLatin1(lines), QString::fromLatin1(header) };
    // An inner join: a line whose header row is missing is not listed.
    d.from = QString::fromLatin1(lines) + QStringLiteral(" x join ") + QString::fromLatin1(header)
        + QStringLiteral(" z on z.ID = x.ID");
    // Sets "x." as the field prefix; header columns come in through from() with an explicit z.
    // expression, as headerDate does.
    d.fieldPrefix = QStringLiteral("x.");
    // A fixed condition rather than a choice: line lists show only lines of headers with SH = 'T',
    // and none of them sets an audit presence.
    d.fixedConditions = { QStringLiteral("z.SH = 'T'") };
    d.warehouseCondition = QStringLiteral("z.CKBM = ?");
    // Unlike the header lists, any nonzero QK counts as debt here: a header with QK -5 is listed
    // as debt here but as no debt in a header list.
    d.debtCondition = QStringLiteral("z.QK <> 0");
    d.noDebtCondition = QStringLiteral("z.QK = 0");
    // SPBM after the bill number keeps one bill's lines together, in goods order.
    d.order = QStringLiteral("z.RQ, x.ID, x.SPBM");
    return d;
}

// A sales line's purchase cost, cost price times quantity: an amount, shown with money's two
// places whatever the price places, and added up exactly at the places the product keeps.
Field purchaseTotal()
{
    Field f = from(summed("JJZE", "进价总额", money2), QStringLiteral("x.JJ * x.SL"));
    // The scale is the sum of both columns' places, as for any decimal product: 2.5000 (4 places)
    // times 3.00 (2 places) is 7.500000 (6 places), so no line is rounded before it is added.
    f.scale = schema::moneyScale(QStringLiteral("xsd_mx"), QStringLiteral("JJ"))
        + schema::moneyScale(QStringLiteral("xsd_mx"), QStringLiteral("SL"));
    return f;
}

Field headerDate()
{
    // The header's date under the name rq, read from z.RQ, because plain names point at the line
    // table.
    return from(plain("rq", "开单日期"), QStringLiteral("z.RQ"));
}

// The sales list's own button: the figures from the current row on, multiplied in memory.
void addSalesScaleButton(ReportWindow *w)
{
    // Parented to the window, which then owns it; it is inserted just before the date row's last
    // item.
    auto *b = new QToolButton(w);
    b->setObjectName(QStringLiteral("SpeedButton6"));
    b->setText(QStringLiteral("*汇总*"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    w->dateRow()->insertWidget(w->dateRow()->count() - 1, b);
    // After a walk the current row stands past the last one: pressing again changes nothing
    // until a row is chosen.
    auto walked = std::make_shared<bool>(false);
    // Clicking the grid or pressing SpeedButton1 clears the flag, so the button works again after
    // either.
    QObject::connect(w->grid(), &DataGrid::clicked, w, [walked] { *walked = false; });
    QObject::connect(w->button(QStringLiteral("SpeedButton1")), &QToolButton::clicked, w,
        [walked] { *walked = false; });
    QObject::connect(b, &QToolButton::clicked, w, [w, walked] {
        // Without a model no query has run yet, so there is nothing to scale.
        if (*walked || !w->queryModel())
            return;
        const QModelIndex current = w->grid()->currentIndex();
        // Scaling starts at the current row, or at row 0 when none is current: with 50 rows and
        // row 10 current, rows 10 to 49 are multiplied by salesScaleFactor.
        w->scaleFigures(salesScaledFields(), current.isValid() ? current.row() : 0,
            salesScaleFactor);
        // ZSL is one of the scaled fields but is hidden afterwards; the mark text then goes up
        // through setFigureMark.
        w->grid()->setColumnVisible(QStringLiteral("ZSL"), false);
        w->setFigureMark(salesScaleMark);
        *walked = true;
    });
}

} // namespace

QStringList salesScaledFields()
{
    // Every name is a summed field of the sales header list; ZL, also a summed amount, and JF are
    // not scaled.
    return fields({ "ZSL", "ZJE", "SK", "SS", "SS_CZ", "SS_SK", "SS_DJQ", "QK", "HK", "ZML" });
}

QList<Declaration> billHeaderLists()
{
    QList<Declaration> all;

    Declaration xsd = headerList("Tbbxsd", "销售出库单查询", "CD_XSDCX", "xsd_zb", "bb_xsd", "CD_XSD");
    // In the sales header, every figure except JF is summed, and ZML is also passed through
    // cost().
    xsd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("CKBM", "仓库编码"),
        plain("CKMC", "仓库名称"), plain("KHBM", "客户编码"), plain("KHMC", "客户名称"),
        plain("JBR", "经办人"), plain("ZDR", "制单人"), summed("ZSL", "总数量"),
        summed("ZJE", "总金额", money2), summed("SK", "收款", money2),
        summed("ZL", "找零", money2), summed("SS", "现金金额", money2),
        summed("SS_CZ", "充值金额", money2), summed("SS_SK", "微信支付宝", money2),
        summed("SS_DJQ", "扫码支付", money2), summed("QK", "欠款", money2),
        summed("HK", "还款", money2), cost(summed("ZML", "总毛利", money2)),
        plain("JF", "本单积分"), plain("BZ", "备注"), plain("SH", "审核") };
    // One chained assignment sets warehouse, audit and debt to Shown.
    xsd.warehouse = xsd.audit = xsd.debt = Presence::Shown;
    xsd.filterFields = fields({ "ID", "KHMC", "JBR", "BZ" });
    {
        // A time-of-day window inside every day; left at the whole day it adds nothing, so
        // bills without a time are listed too.
        ExtraControl from;
        from.objectName = QStringLiteral("TSJ1");
        // The start and inactive values are equal, so the control starts out inactive.
        from.initial = from.inactiveValue = QStringLiteral("00:00");
        // nullif turns an empty SJ into null, so once the window is narrower than the whole day, a
        // blank time fails the comparison and that bill drops out.
        from.condition = QStringLiteral("nullif(z.SJ, '') >= ?");
        from.width = 50;
        // The end control copies the start control's shape and width, then gets its own name,
        // values and bound.
        ExtraControl to = from;
        to.objectName = QStringLiteral("TSJ2");
        to.initial = to.inactiveValue = QStringLiteral("23:59");
        to.condition = QStringLiteral("nullif(z.SJ, '') <= ?");
        xsd.extras = { from, to };
    }
    // Only the sales list gets setUp, and with it the scale button.
    xsd.setUp = addSalesScaleButton;
    all << xsd;

    Declaration rkd = headerList("Tbbrkd", "采购入库单查询", "CD_RKDCX", "rkd_zb", "bb_rkd", "CD_RKD");
    // Unlike sales, HK is shown here but not summed.
    rkd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("CKBM", "仓库编码"),
        plain("CKMC", "仓库名称"), plain("GHSBM", "供货商编码"), plain("GHSMC", "供货商名称"),
        plain("JBR", "经办人"), plain("ZDR", "制单人"), summed("ZSL", "总数量"),
        summed("ZJE", "总金额", money2), summed("SF", "实付", money2),
        summed("QK", "欠款", money2), shown("HK", "还款", money2), plain("BZ", "备注"),
        plain("SH", "审核") };
    rkd.warehouse = rkd.audit = rkd.debt = Presence::Shown;
    rkd.filterFields = fields({ "ID", "GHSMC", "BZ" });
    all << rkd;

    Declaration thd = headerList("Tbbthd", "采购退货单查询", "CD_THDCX", "thd_zb", "bb_thd", "CD_THD");
    thd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("GHSBM", "供货商编码"),
        plain("GHSMC", "供货商名称"), plain("JBR", "经办人"), plain("ZDR", "制单人"),
        summed("ZSL", "总数量"), summed("ZJE", "总金额", money2), summed("SS", "实收", money2),
        summed("QK", "欠款", money2), shown("HK", "还款", money2), plain("BZ", "备注"),
        plain("SH", "审核") };
    thd.warehouse = thd.audit = thd.debt = Presence::Shown;
    thd.filterFields = fields({ "ID", "GHSMC", "BZ" });
    all << thd;

    Declaration xtd = headerList("Tbbxtd", "销售退货单查询", "CD_XTDCX", "xtd_zb", "bb_xtd", "CD_XTD");
    // ZJE is shown but not summed in sales returns, while ZSL, SF and QK are summed.
    xtd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("CKBM", "仓库编码"),
        plain("CKMC", "仓库名称"), plain("KHBM", "客户编码"), plain("KHMC", "客户"),
        plain("JBR", "经办人"), plain("ZDR", "制单人"), summed("ZSL", "总数量"),
        shown("ZJE", "总金额", money2), summed("SF", "实付", money2),
        summed("QK", "欠款", money2), shown("HK", "还款", money2), plain("JF", "积分"),
        plain("BZ", "备注"), plain("SH", "审核") };
    xtd.warehouse = xtd.audit = xtd.debt = Presence::Shown;
    xtd.filterFields = fields({ "ID", "KHMC", "BZ" });
    all << xtd;

    Declaration fkd = headerList("Tbbfkd", "付款单查询", "CD_FKDCX", "fkd_zb", "bb_fkd", "CD_FKD");
    fkd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("GHSBM", "供货商编码"),
        plain("GHSMC", "供货商名称"), plain("JBR", "经办人"), plain("ZDR", "制单人"),
        summed("SS", "收款", money2), plain("BZ", "备注"), plain("SH", "审核") };
    // The look-up shows the user's warehouse; payments are not kept per warehouse.
    fkd.warehouse = Presence::Shown;
    // No all-warehouses row, and with the condition cleared, the chosen warehouse adds no clause
    // to the query.
    fkd.warehouseAllRow = false;
    fkd.warehouseCondition.clear();
    fkd.audit = Presence::Shown;
    fkd.filterFields = fields({ "ID", "GHSMC", "BZ" });
    all << fkd;

    Declaration skd = headerList("Tbbskd", "收款单查询", "CD_SKDCX", "skd_zb", "bb_skd", "CD_SKD");
    skd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("KHBM", "客户编码"),
        plain("KHMC", "客户姓名"), plain("JBR", "经办人"), plain("ZDR", "制单人"),
        summed("SS", "实收", money2), plain("BZ", "备注"), plain("SH", "审核") };
    // warehouse and debt are left at Declaration's defaults, although headerList still set their
    // conditions.
    skd.audit = Presence::Shown;
    skd.filterFields = fields({ "ID", "KHMC", "BZ" });
    all << skd;

    // Income bills and expense bills share one shape, so a loop over tuples builds both; neither
    // sets warehouse, audit or debt.
    for (const auto &[name, caption, item, table, key, bill] :
        { std::tuple{ "Tbbsrd", "其它收入单查询", "CD_SRDCX", "srd_zb", "bb_srd", "CD_SRD" },
            std::tuple{ "Tbbzcd", "费用支出单查询", "CD_ZCDCX", "zcd_zb", "bb_zcd", "CD_ZCD" } }) {
        Declaration d = headerList(name, caption, item, table, key, bill);
        d.fields = { plain("ID", "单号"), plain("XM", "项目"), plain("RQ", "日期"),
            emphasised(summed("JE", "金额", money2)), plain("BZ", "备注") };
        d.filterFields = fields({ "ID", "XM", "BZ" });
        all << d;
    }

    Declaration pdd = headerList("Tbbpdd", "盘点单查询", "CD_PDDCX", "pdd_zb", "bb_PDD", "CD_PDD");
    // The design key is set apart from the print key bb_PDD, which differs from it only in case.
    pdd.designKey = QStringLiteral("bb_pdd");
    pdd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("JBR", "经办人"),
        plain("ZDR", "制单人"), summed("ZSL", "盈亏数量"), summed("ZJE", "盈亏金额", money2),
        plain("BZ", "备注"), plain("SH", "审核") };
    pdd.warehouse = pdd.audit = Presence::Shown;
    // debt is set to Hidden explicitly, while srd, zcd, fkd and czd leave it at the default.
    pdd.debt = Presence::Hidden;
    pdd.filterFields = fields({ "ID", "BZ" });
    all << pdd;

    Declaration czd = headerList("Tbbczd", "充值单查询", "CD_CZDCX", "czd_zb", "bb_czd", "CD_CZD");
    czd.fields = { plain("ID", "单号"), plain("RQ", "日期"), plain("KHBM", "客户编码"),
        plain("KH", "客户"), shown("JE", "金额", money2), plain("BZ", "备注"),
        plain("SH", "审核状态"), shown("ZS", "赠送金额", money2), shown("ZJE", "总金额", money2),
        plain("ZSJF", "赠送积分"),
        plain("CKBM", "仓库编码"), plain("CKMC", "仓库名称") };
    // Only warehouse and audit are shown; debt keeps the default.
    czd.warehouse = czd.audit = Presence::Shown;
    czd.filterFields = fields({ "ID", "KH", "BZ" });
    all << czd;

    Declaration djf = headerList("Tbbdxjfd", "积分兑现单查询", "CD_DXJFCX", "DJF_zb", "bb_djf", "CD_DXJF");
    // Exchanges of the members whose home is the chosen warehouse, always one warehouse.
    djf.from = QStringLiteral("DJF_zb z join BM_KH k on k.BM = z.KHBM");
    djf.fields = { plain("ID", "单号"), plain("KH", "客户"), plain("RQ", "日期"),
        emphasised(summed("BCJF", "兑现积分")), plain("BZ", "备注"), plain("SH", "审核状态") };
    djf.warehouse = Presence::Shown;
    djf.warehouseAllRow = false;
    // The placeholder now binds the chosen warehouse to the member's CKBM instead of the bill's.
    djf.warehouseCondition = QStringLiteral("k.CKBM = ?");
    djf.filterFields = fields({ "ID", "KH", "BZ" });
    all << djf;

    Declaration dbd = headerList("Tbbdbd", "调拨单查询", "CD_DBDCX", "dbd_zb", "bb_dbd", "CD_DBD");
    dbd.fields = { plain("ID", "单号"), plain("RQ", "开单日期"),
        titled(plain("CKBM", "调出仓库编码"), "调出仓库|编码"),
        titled(plain("CKMC", "调出仓库名称"), "调出仓库|名称"),
        titled(plain("DRCKBM", "调入仓库编码"), "调入仓库|编码"),
        titled(plain("DRCKMC", "调入仓库名称"), "调入仓库|名称"), plain("JBR", "经办人"),
        plain("ZDR", "制单人"), summed("ZSL", "总数量"), summed("ZJE", "总金额", money2),
        plain("BZ", "备注"), plain("SH", "审核") };
    dbd.warehouse = Presence::Shown;
    // The warehouse condition tests z.CKBM, the warehouse goods leave from, so the label names
    // that side.
    dbd.warehouseLabel = QStringLiteral("调出仓库：");
    dbd.audit = dbd.debt = Presence::Hidden;
    // The filter looks at the receiving warehouse's name, while the picker chooses the sending
    // one.
    dbd.filterFields = fields({ "ID", "DRCKMC", "BZ" });
    all << dbd;

    return all;
}

QList<Declaration> billLineLists()
{
    QList<Declaration> all;
    // Seven goods columns, shared by the sales, sales return, purchase and purchase return line
    // lists and appended after each list's leading fields.
    const QList<Field> goods = { plain("SPBM", "商品编码"), plain("SPMC", "商品名称"),
        plain("TXM", "条形码"), plain("XH", "型号"), plain("DW", "单位"),
        plain("SCCJ", "其他属性"), plain("YXQZ", "有效期至") };

    Declaration xs = lineList("Tbbxsdmx", "销售出库明细", "CD_XSDMXCX", "xsd_zb", "xsd_mx",
        "bb_xsdmx", "CD_XSD");
    // Goods deleted since still list their lines (code and name are the line's own).
    xs.from += QStringLiteral(" left join BM_SP s on s.BM = x.SPBM");
    xs.fields = { plain("ID", "单号"), headerDate(),
        from(plain("khmc", "客户姓名"), QStringLiteral("z.KHMC")) };
    xs.fields << goods;
    // The summed columns here are SL, JE, JJ, the purchase total and ML; JJ is a unit price, yet
    // it is summed in priceFormat.
    xs.fields << shown("ZQDJ", "原价", priceFormat) << summed("SL", "数量")
              << shown("ZK", "折扣", priceFormat) << shown("DJ", "单价", priceFormat)
              << summed("JE", "金额", money2) << cost(summed("JJ", "进价", priceFormat))
              << cost(purchaseTotal()) << cost(summed("ML", "毛利", money2)) << plain("BZ", "备注")
              << notInGrid(plain("JX", "剂型")) << notInGrid(plain("SCPH", "生产批号"));
    xs.warehouse = xs.debt = Presence::Shown;
    {
        // The lookup's condition is replaced with one on s.LB from the left-joined goods row, so
        // once a category is chosen, a line whose goods row is gone has a null LB and drops out.
        ExtraControl category = goodsCategoryLookup("DBLookupComboBox_ck", "类别：");
        // Exactly that category, not its sub-categories.
        category.condition = QStringLiteral("s.LB = ?");
        ExtraControl choice;
        // A choice box off the date row; each item picks the fields the filter box searches.
        choice.kind = ExtraControl::Kind::Choice;
        choice.objectName = QStringLiteral("ComboBox3");
        choice.items = QStringList{ QStringLiteral("全部"), QStringLiteral("单号"),
            QStringLiteral("客户名称"), QStringLiteral("商品编码"), QStringLiteral("条形码"),
            QStringLiteral("商品名称"), QStringLiteral("其他属性"), QStringLiteral("备注") };
        choice.initial = QStringLiteral("全部");
        choice.width = 90;
        choice.onDateRow = false;
        // Set before choice.filterFields, because the 全部 entry copies this list as it stands at
        // that moment.
        xs.filterFields = fields({ "ID", "khmc", "TXM", "SCCJ", "SPMC", "BZ", "SPBM" });
        choice.filterFields = {
            { QStringLiteral("全部"), xs.filterFields },
            { QStringLiteral("单号"), fields({ "ID" }) },
            { QStringLiteral("客户名称"), fields({ "khmc" }) },
            { QStringLiteral("商品编码"), fields({ "SPBM" }) },
            { QStringLiteral("条形码"), fields({ "TXM" }) },
            { QStringLiteral("商品名称"), fields({ "SPMC" }) },
            { QStringLiteral("其他属性"), fields({ "SCCJ" }) },
            { QStringLiteral("备注"), fields({ "BZ" }) },
        };
        xs.extras = { category, choice };
    }
    all << xs;

    Declaration xt = lineList("Tbbxtdmx", "销售退货明细", "CD_XTDMXCX", "xtd_zb", "xtd_mx",
        "bb_xtdmx", "CD_XTD");
    // Here the header date and customer are kept out of the grid, while in the sales lines they
    // lead it.
    xt.fields = { plain("ID", "单号") };
    xt.fields << goods;
    xt.fields << shown("ZQDJ", "原价", priceFormat) << summed("SL", "数量")
              << shown("ZK", "折扣", priceFormat) << shown("DJ", "单价", priceFormat)
              << summed("JE", "金额", money2) << cost(summed("JJ", "进价", priceFormat))
              << cost(summed("ML", "毛利", money2)) << plain("BZ", "备注")
              << notInGrid(headerDate())
              << notInGrid(from(plain("khmc", "客户名称"), QStringLiteral("z.KHMC")))
              << notInGrid(plain("JX", "剂型")) << notInGrid(plain("SCPH", "生产批号"));
    xt.warehouse = xt.debt = Presence::Shown;
    xt.filterFields = fields({ "ID", "TXM", "SPMC", "SPBM" });
    all << xt;

    for (const auto &[name, caption, item, header, lines, key, bill] :
        { std::tuple{ "Tbbrkdmx", "采购入库明细", "CD_RKDMXCX", "rkd_zb", "rkd_mx", "bb_rkdmx", "CD_RKD" },
            std::tuple{ "Tbbthdmx", "采购退货明细", "CD_THDMXCX", "thd_zb", "thd_mx", "bb_thdmx", "CD_THD" } }) {
        // receipt decides the format of DJ and whether JX and SCPH are added: purchase receipts
        // get money2 and both fields, returns get priceFormat and neither.
        const bool receipt = QLatin1String(name) == QLatin1String("Tbbrkdmx");
        Declaration d = lineList(name, caption, item, header, lines, key, bill);
        d.fields = { plain("ID", "单号") };
        d.fields << goods;
        d.fields << summed("SL", "数量") << shown("DJ", "单价", receipt ? money2 : priceFormat)
                 << summed("JE", "金额", money2) << plain("BZ", "备注")
                 << notInGrid(headerDate())
                 << notInGrid(from(plain("GHSBM", "供货商编码"), QStringLiteral("z.GHSBM")));
        if (receipt)
            d.fields << notInGrid(plain("JX", "剂型")) << notInGrid(plain("SCPH", "生产批号"));
        d.warehouse = d.debt = Presence::Shown;
        d.filterFields = fields({ "ID", "TXM", "SPMC", "SPBM" });
        all << d;
    }

    for (const auto &[name, caption, item, header, lines, key, bill] :
        { std::tuple{ "Tbbskdmx", "收款单明细", "CD_SKDMXCX", "skd_zb", "skd_mx", "bb_skdmx", "CD_SKD" },
            std::tuple{ "Tbbfkdmx", "付款单明细", "CD_FKDMXCX", "fkd_zb", "fkd_mx", "bb_fkdmx", "CD_FKD" } }) {
        Declaration d = lineList(name, caption, item, header, lines, key, bill);
        // Settlement lines carry their own totals and a summed BCSK column instead of goods
        // columns.
        d.fields = { plain("ID", "单号"), plain("DJLX", "单据类型"), plain("DJ_ID", "单据单号"),
            plain("RQ", "日期"), plain("JBR", "经办人"), plain("ZDR", "制单人"),
            summed("ZSL", "总数量"), summed("ZJE", "总金额", money2), summed("SS", "实收", money2),
            summed("QK", "欠款", money2), emphasised(summed("BCSK", "本次收款", money2)),
            plain("BZ", "备注") };
        // Lines by the date of the bill each one settles, then by receipt.
        d.order = QStringLiteral("x.RQ, x.ID");
        // Both settlement lists keep warehouse and debt at their defaults.
        d.filterFields = fields({ "ID", "DJ_ID", "DJLX", "BZ" });
        all << d;
    }

    Declaration db = lineList("Tbbdbdmx", "调拨单明细", "CD_DBDMXCX", "dbd_zb", "dbd_mx",
        "bb_dbdmx", "CD_DBD");
    // Its own field list instead of goods: SCPH follows SCCJ, and DJXH, SCPH1 and YXQZ stay out of
    // the grid.
    db.fields = { plain("ID", "单号"), headerDate(),
        from(plain("ckmc", "调出仓库"), QStringLiteral("z.CKMC")),
        from(plain("drckmc", "调入仓库"), QStringLiteral("z.DRCKMC")), plain("SPBM", "商品编码"),
        plain("SPMC", "商品名称"), plain("TXM", "条形码"), plain("XH", "型号"), plain("DW", "单位"),
        plain("SCCJ", "其他属性"), plain("SCPH", "批号"), summed("SL", "数量"),
        shown("DJ", "单价", priceFormat), summed("JE", "金额", money2), plain("BZ", "备注"),
        notInGrid(plain("DJXH", "行号")), notInGrid(plain("SCPH1", "批号二")),
        notInGrid(plain("YXQZ", "有效期至")) };
    db.warehouse = Presence::Shown;
    db.warehouseLabel = QStringLiteral("调出仓库：");
    // Transfers get no debt control, and their audit stays at the default.
    db.debt = Presence::Hidden;
    db.filterFields = fields({ "ID", "SPMC", "SPBM" });
    all << db;

    return all;
}

} // namespace reports
