/*
 * A modal picker over the BM_XM items of one kind, filtered by code or name and reloaded on each
 * run. It ends with the chosen item's name in m_choice. chooser() keeps a single picker, made on
 * first use under the caller's top-level window, for both bills. The chooser returns the name only
 * when the dialog is accepted.
 */
#include "itempicker.h"

#include "database.h"
#include "datagrid.h"
#include "sqlresultmodel.h"

#include <QLineEdit>
#include <QPointer>

ItemPicker::ItemPicker(QWidget *parent)
    : PickerShell(QStringLiteral("xz_xm"), QStringLiteral("项目选择"), FilterBox | ExitButton,
        parent)
{
    // Keeps the picker above the bill window that opened it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    grid()->setColumnTitle(QStringLiteral("BM"), QStringLiteral("编码"));
    grid()->setColumnTitle(QStringLiteral("MC"), QStringLiteral("项目名称"));
    grid()->setColumnTitle(QStringLiteral("SZ"), QStringLiteral("支出"));
}

int ItemPicker::run(bool expense)
{
    m_expense = expense;
    // The previous choice is cleared so that a cancelled run yields nothing.
    m_choice.reset();
    return execAfresh();
}

void ItemPicker::reload()
{
    const QString like = Db::dialect().likeOp();
    // Example: filter "ab" gives "%ab%", which matches items whose code or name contains "ab".
    const QString pattern = QLatin1Char('%') + filterText() + QLatin1Char('%');
    // SZ is a yes/no flag stored as 1 or 0; an item without it counts as income.
    runQuery(QStringLiteral("select BM, MC, SZ from BM_XM where coalesce(SZ, 0) = ? and (BM %1 ? "
                            "or MC %1 ?) order by BM")
                 .arg(like),
        { m_expense ? 1 : 0, pattern, pattern });
}

bool ItemPicker::choose(int row)
{
    // A negative row (no current row) refuses the pick and the dialog stays open.
    if (row < 0)
        return false;
    m_choice = rows()->value(row, QStringLiteral("MC")).toString();
    return true;
}

ItemPicker::Chooser &ItemPicker::chooser()
{
    static Chooser c = [](QWidget *parent, bool expense) -> std::optional<QString> {
        // Made before its first use and kept for both bills.
        static QPointer<ItemPicker> picker;
        // The QPointer becomes null if the picker was deleted, and a new one is then made.
        if (!picker)
            picker = new ItemPicker(parent ? parent->window() : nullptr);
        if (picker->run(expense) != QDialog::Accepted)
            return std::nullopt;
        return picker->choice();
    };
    return c;
}
