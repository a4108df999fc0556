#pragma once

#include "yearofshop_data.h"

#include <QDate>
#include <QHash>

#include "money.h"

// The money side of the year of a shop: sales on credit to a few regular customers, receipts
// that settle them (now and then cancelled and confirmed again), supplier payments against the
// purchase receipts left open, top-ups, a daily expense and now and then other income, each saved through the bill model
// and confirmed through the posting engine as the windows do.
namespace YearOfShop {

class MoneyYear
{
public:
    explicit MoneyYear(const Sizes &sizes)
        : m_sizes(sizes)
    {
    }

    // The customers who buy on credit (members 1 to `count`).
    static QString creditCustomer(int i);
    static constexpr int creditCustomers = 20;

    // The day's money bills, after its sales and receipts: the audited bills of the day are
    // noted with their open amounts first.
    bool addDay(const QDate &day, const QVector<QSqlRecord> &saleGoods, QRandomGenerator &rng,
        QString *error);

    // Every settled table's QK equals its original debt minus what confirmed receipts and
    // payments settled, and every party's ZHQK the sum of its bills' QK. `report` gets a line
    // per difference; true when there is none.
    bool check(QStringList *report, QString *error) const;

    int receipts() const { return m_receipts; }
    int payments() const { return m_payments; }
    int topUps() const { return m_topUps; }
    int expenses() const { return m_expenses; }
    int incomes() const { return m_incomes; }

private:
    bool noteDay(const QDate &day, QString *error);
    bool settle(bool receipt, const QString &party, QRandomGenerator &rng, QString *error);

    Sizes m_sizes;
    QHash<QString, Decimal> m_original; // table|ID -> QK when the bill was audited
    int m_receipts = 0;
    int m_payments = 0;
    int m_topUps = 0;
    int m_expenses = 0;
    int m_incomes = 0;
};

} // namespace YearOfShop
