#include "stocklists.h"

#include "printtable.h"
#include "reportwindow.h"

namespace reports {

namespace {

Field column(const char *name, const char *label, const char *expr = nullptr)
{
    Field f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromUtf8(label);
    if (expr)
        f.expr = QString::fromLatin1(expr);
    return f;
}

} // namespace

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
    d.fields = { column("SPBM", "商品编码", "g.BM"), column("SPMC", "商品名称", "g.MC"),
        column("XH", "型号"), column("DW", "单位"), column("SCCJ", "其他属性"),
        column("KCXX", "最低库存"), column("KCSL", "库存数量", "coalesce(k.KCSL, 0)") };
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
