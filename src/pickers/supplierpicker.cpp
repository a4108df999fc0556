/*
 * Lists the suppliers for a pick and keeps the picked row's code and name. run() stores the
 * caller's tag, clears the last choice and shows the dialog afresh. reload() rereads the list
 * through the filter text, and choose() fills the choice, so choice() stays empty when the dialog
 * closes without a pick.
 */
#include "supplierpicker.h"

#include "datagrid.h"
#include "pickerqueries.h"
#include "sqlresultmodel.h"

#include <QLineEdit>

SupplierPicker::SupplierPicker(QWidget *parent)
    : PickerShell(QStringLiteral("Txzghs"), QStringLiteral("供货商选择"),
        FilterBox | ExitButton | PickOnEnter, parent)
{
    static const QList<std::pair<const char *, const char *>> titles
        = { { "BM", "编码" }, { "MC", "名称" }, { "LXR", "联系人" }, { "DH", "电话" },
              { "DZ", "地址" }, { "BZ", "备注" } };
    for (const auto &[field, title] : titles)
        grid()->setColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
}

int SupplierPicker::run(const QString &tag)
{
    m_tag = tag;
    // Cleared first, so a run that ends without a pick does not hand back the previous supplier.
    m_choice.reset();
    return execAfresh();
}

void SupplierPicker::reload()
{
    const auto q = PickerQueries::suppliers(filterText());
    runQuery(q.sql, q.values);
}

bool SupplierPicker::choose(int row)
{
    if (row < 0)
        return false;
    CustomerSupplierPickers::PartyChoice c;
    c.code = rows()->value(row, QStringLiteral("BM")).toString();
    c.name = rows()->value(row, QStringLiteral("MC")).toString();
    m_choice = c;
    return true;
}
