#include "goodspicker.h"

#include "categorytree.h"
#include "datagrid.h"
#include "database.h"
#include "goodsfields.h"
#include "pickerqueries.h"
#include "pinyin.h"
#include "progresswindow.h"
#include "prompt.h"
#include "sqlresultmodel.h"
#include "txguard.h"

#include <QApplication>
#include <QPushButton>
#include <QSqlError>

GoodsPicker::GoodsPicker(const QString &filterText, QWidget *parent)
    : PickerShell(QStringLiteral("TFormChoiceSP"), QStringLiteral("商品选择"),
          FilterBox | ExitButton | CategoryPanel, parent)
    , m_givenFilter(filterText)
{
    QPushButton *pinyin = addButton(QStringLiteral("SpeedButton2"), QStringLiteral("简拼[&J]"));
    connect(pinyin, &QPushButton::clicked, this, &GoodsPicker::regeneratePinyin);

    GoodsFields::setTitles(grid());
    grid()->setColumnRight(QStringLiteral("JJ"), QStringLiteral("10"));
    for (const QString &f : {QStringLiteral("JJ"), QStringLiteral("LSJ"), QStringLiteral("SJ1"),
             QStringLiteral("SJ2"), QStringLiteral("SJ3"), QStringLiteral("SJ4"),
             QStringLiteral("SJ5")})
        grid()->setColumnFormat(f, QStringLiteral("#0.00"));

    connect(categoryTree(), &CategoryTree::categoryChanged, this, [this](const QString &code) {
        m_prefix = code;
        reload();
    });
    categoryTree()->refresh();
}

void GoodsPicker::reload()
{
    const auto q = PickerQueries::goodsList(
        PickerQueries::goodsPickerFields(), m_prefix, filterText(), true);
    runQuery(q.sql, q.values);
}

bool GoodsPicker::choose(int row)
{
    if (row < 0)
        return false;
    m_chosen = rows()->value(row, QStringLiteral("BM")).toString();
    return !m_chosen.isEmpty();
}

void GoodsPicker::regeneratePinyin()
{
    if (rows()->rowCount() == 0)
        return;
    if (Ask(QStringLiteral("您确定要重新生成简拼吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        == Prompt::Answer::No)
        return;

    rows()->clear(); // no read of BM_SP stays open while it is rewritten
    // The listed goods: the same condition as the list, read in full here only as codes.
    auto q = PickerQueries::goodsList(
        {QStringLiteral("BM"), QStringLiteral("MC")}, m_prefix, filterText(), true);
    QString error;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TransactionGuard tx;
        QSqlQuery list = Db::query(q.sql, q.values);
        QList<std::pair<QString, QString>> goods;
        if (!list.isActive())
            error = list.lastError().text();
        while (error.isEmpty() && list.next())
            goods.append({list.value(0).toString(), list.value(1).toString()});
        list.finish();
        if (error.isEmpty()) {
            SetProgressMin(1);
            SetProgressMax(int(goods.size()));
            progressWindow()->show();
        }
        int n = 0;
        for (const auto &[code, name] : goods) {
            const QString jp = PinyinAbbrev(name, &error);
            if (!error.isEmpty())
                break;
            if (!Db::exec(QStringLiteral("update BM_SP set JP=? where BM=?"), {jp, code}, &error))
                break;
            SetProgressPosition(++n);
        }
        if (error.isEmpty() && !tx.commit())
            error = tx.lastError();
        progressWindow()->hide();
        QApplication::restoreOverrideCursor();
    } // rolled back here unless committed
    if (!error.isEmpty()) {
        ShowMsg(QStringLiteral("生成简拼失败：") + error, QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return;
    }
    reload();
}
