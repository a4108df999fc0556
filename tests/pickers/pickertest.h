#pragma once

#include "database.h"
#include "datagrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// Small builders and helpers shared by the pickers' tests.
namespace PickerTest {

inline bool addCategory(const QString &code, const QString &name)
{
    return Db::exec(QStringLiteral("insert into BM_SPLB (BM,MC) values (?,?)"), { code, name });
}

inline bool addGoods(const QString &code, const QString &name, const QString &category,
    const QString &jp = {}, double jj = 1.5)
{
    return Db::exec(QStringLiteral("insert into BM_SP (BM,MC,LB,JP,JJ,LSJ) values (?,?,?,?,?,?)"),
        { code, name, category, jp, jj, 3.0 });
}

inline bool addStock(const QString &warehouse, const QString &goods, const QString &batch,
    double quantity, const QVariant &expiry = {})
{
    return Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM,SPBM,SCPH,KCSL,KCJE,CBJJ,YXQZ) "
                                   "values (?,?,?,?,?,?,?)"),
        { warehouse, goods, batch, quantity, quantity * 2, 2.0,
            expiry.isValid() ? Db::dialect().dateValue(expiry.toDate()) : QVariant() });
}

// Every row of a model (all fetched), as "field1|field2" texts of the named fields.
inline QStringList rowsOf(QAbstractItemModel *model, const QStringList &fields)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
    QList<int> columns;
    for (const QString &f : fields) {
        int c = -1;
        for (int i = 0; i < model->columnCount(); ++i) {
            if (DataSetInfo::fieldName(model, i).compare(f, Qt::CaseInsensitive) == 0)
                c = i;
        }
        columns << c;
    }
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns) {
            const QVariant v
                = c < 0 ? QVariant(QStringLiteral("?")) : model->index(r, c).data(Qt::EditRole);
            cells << (v.isNull() ? QString() : v.toString()); // Null reads alike on every driver
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Runs `act` on the modal dialog once it is shown (the caller then opens it with exec()).
inline void whenModal(std::function<void(QDialog *)> act)
{
    auto *timer = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (elapsed->elapsed() > 5000) { // give up: the test fails on what it expected
                timer->deleteLater();
                delete elapsed;
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        act(dialog);
    });
    timer->start();
}

inline void pressKey(QWidget *w, Qt::Key key)
{
    QTest::keyClick(w, key);
}

// Double-clicks row `row` of a picker's grid.
inline void doubleClickRow(QDialog *dialog, int row)
{
    auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
    const QModelIndex index = grid->dataSet()->index(row, 0);
    grid->setCurrentIndex(index);
    Q_EMIT grid->doubleClicked(index);
}

} // namespace PickerTest
