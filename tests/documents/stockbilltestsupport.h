#pragma once

#include "billtest.h"
#include "database.h"
#include "inifile.h"
#include "money.h"
#include "session.h"

#include <QSqlQuery>
#include <QSqlRecord>

// What the tests of the bills that move stock (returns, stocktaking, transfer) share: the bill
// opened from the main menu, the quick entry, NOFKC and the stock rows.
namespace StockBillTest {

using BillTest::child;
using BillTest::typeEntry;

// A fresh database and main window, and the window of the menu `item`.
template <class W>
W *openFromMenu(std::unique_ptr<TestEnv> &env, std::unique_ptr<MainWindow> &form,
    TestEnv::Backend backend, const char *item)
{
    return BillTest::openBill<W>(env, form, QString::fromLatin1(item), backend);
}

inline void setNofkc(TestEnv &env, const QString &value)
{
    env.setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), value);
    currentSession->ini().reload();
}

inline bool addStock(const QString &warehouse, const QString &goods, const QString &batch,
    const char *quantity, const char *amount, const char *cost, const QDate &expiry = {})
{
    const auto number
        = [](const char *text) { return Decimal::parse(QString::fromLatin1(text))->toVariant(); };
    return Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, "
                                   "JCSL, YXQZ) values (?, ?, ?, ?, ?, ?, 0, ?)"),
        { warehouse, goods, batch, number(quantity), number(amount), number(cost),
            Db::dialect().dateValue(expiry) });
}

// "KCSL KCJE CBJJ" of a stock row, or "none".
inline QString stockRow(
    const QString &warehouse, const QString &goods, const QString &batch = QStringLiteral(" "))
{
    QSqlQuery q = Db::query(QStringLiteral("select KCSL, KCJE, CBJJ from KC_KCDTB where CKBM = ? "
                                           "and SPBM = ? and SCPH = ?"),
        { warehouse, goods, batch });
    if (!q.next())
        return QStringLiteral("none");
    return Decimal::fromVariant(q.value(0)).toString() + QLatin1Char(' ')
        + Decimal::fromVariant(q.value(1)).toString() + QLatin1Char(' ')
        + Decimal::fromVariant(q.value(2)).toString();
}

// A goods row with its stock row, as the stock picker hands it over.
inline QSqlRecord stockRecord(const QString &warehouse, const QString &goods, const QString &batch)
{
    QSqlQuery q
        = Db::query(QStringLiteral("select S.BM, S.MC, S.TXM, S.XH, S.DW, S.SCCJ, K.SCPH, "
                                   "K.YXQZ, K.KCSL, K.CBJJ, K.KCJE from BM_SP S, KC_KCDTB K "
                                   "where S.BM = K.SPBM and K.CKBM = ? and S.BM = ? and "
                                   "K.SCPH = ?"),
            { warehouse, goods, batch });
    return q.next() ? q.record() : QSqlRecord();
}

} // namespace StockBillTest
