#pragma once

#include "reportdeclaration.h"

#include <QDate>
#include <QDialog>

class DataGrid;
class ResultTable;

namespace reports {

// 销售业绩汇总表: per handler the audited sales and returns of a range with their commission
// (quantity × TSL + amount × TJE / 100, TJE being a percentage). "明细查询" lists a handler's
// lines.
Declaration salesPerformance();

// The statement of the commission lines: one row per audited sales line (SORT 1) or sales
// return line (SORT 2, quantity, amount, margin and commission negated) of from..to, of one
// warehouse unless it is empty, of one handler unless `handler` is null. Goods deleted since
// count with no commission rate.
QString commissionLines(const QDate &from, const QDate &to, const QString &warehouse,
    const QVariant &handler, QVariantList *values);

} // namespace reports

// 明细查询: a handler's commission lines with a total row first.
class CommissionDetail : public QDialog
{
    Q_OBJECT
public:
    CommissionDetail(const QString &handler, const QDate &from, const QDate &to,
        const QString &warehouse, QWidget *parent = nullptr);
    DataGrid *grid() const { return m_grid; }
    ResultTable *table() const { return m_table; }

private:
    DataGrid *m_grid = nullptr;
    ResultTable *m_table = nullptr;
};
