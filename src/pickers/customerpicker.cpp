/*
 * Customer picker dialog, built once and reused. The constructor sets titles and fixes the grid's
 * columns from a zero-row query. Each run() stores the caller's tag and warehouse, fills the
 * filter box, queries the matching customers and shows the dialog modally. choose() turns the
 * picked row into a PartyChoice that the caller reads through choice(), and hiding the dialog
 * clears the filter for the next run.
 */
#include "customerpicker.h"

#include "datagrid.h"
#include "pickerqueries.h"
#include "session.h"
#include "sqlresultmodel.h"

#include <QLineEdit>

CustomerPicker::CustomerPicker(QWidget *parent)
    : PickerShell(QStringLiteral("Txzkh"), QStringLiteral("客户选择"),
        FilterBox | ExitButton | PickOnEnter, parent)
{
    static const QList<std::pair<const char *, const char *>> titles
        = { { "BM", "编码" }, { "CKBM", "仓库编码" }, { "MC", "姓名" }, { "KH", "卡号" },
              { "XB", "性别" }, { "DH", "手机" }, { "QTDH", "其他电话" }, { "DW", "单位" },
              { "DZ", "地址" }, { "SYJF", "剩余积分" }, { "BZ", "备注" } };
    for (const auto &[field, title] : titles)
        grid()->setColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    // A zero-row query over the real field list gives the grid its columns, so the fields outside
    // the grid list can be hidden before any run.
    const auto empty = PickerQueries::customers(false, {}, {});
    rows()->setQuery(empty.sql + QStringLiteral(" limit 0"), empty.values);
    const QStringList shown = PickerQueries::customerGridFields();
    for (const QString &f : PickerQueries::customerFields()) {
        if (!shown.contains(f))
            grid()->hideField(f);
    }
    // The fields stay; the long-lived picker holds no handle to the connection until it runs.
    rows()->clear();
}

int CustomerPicker::run(const QString &tag, const QString &warehouse, const QString &filterText)
{
    m_tag = tag;
    // With no session, an empty warehouse is passed on unchanged.
    m_warehouse
        = warehouse.isEmpty() && currentSession ? currentSession->DefaultWarehouse : warehouse;
    // Cleared so a cancelled run never returns the previous run's pick.
    m_choice.reset();
    {
        // Signals are blocked so setting the text reaches no handler; reload() below runs the
        // query once with this text.
        const QSignalBlocker block(filterBox());
        filterBox()->setText(filterText);
    }
    reload();
    filterBox()->setFocus();
    return exec();
}

void CustomerPicker::reload()
{
    // Lists members per warehouse only when the session flag is exactly "T". With any other value,
    // or no session, every customer is listed.
    const bool perWarehouse
        = currentSession && currentSession->MembersPerWarehouse == QLatin1String("T");
    const auto q = PickerQueries::customers(perWarehouse, m_warehouse, filterText());
    runQuery(q.sql, q.values);
}

bool CustomerPicker::choose(int row)
{
    if (row < 0)
        return false;
    CustomerSupplierPickers::PartyChoice c;
    c.code = rows()->value(row, QStringLiteral("BM")).toString();
    c.name = rows()->value(row, QStringLiteral("MC")).toString();
    c.storedValue = Decimal::fromVariant(rows()->value(row, QStringLiteral("ZHYE")));
    c.remainingPoints = Decimal::fromVariant(rows()->value(row, QStringLiteral("SYJF")));
    m_choice = c;
    return true;
}

void CustomerPicker::hideEvent(QHideEvent *event)
{
    const QSignalBlocker block(filterBox());
    filterBox()->clear();
    PickerShell::hideEvent(event);
}
