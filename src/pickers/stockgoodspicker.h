#pragma once

#include "pickershell.h"

#include <QSqlRecord>

// "库存商品选择" (TFormChoiceKcSP): the goods of the chosen category with their stock rows in the
// bill's warehouse, one row per batch, as the setting NOFKC (section xsd) says. Costs, stock
// amounts and purchase prices (CBJJ, KCJE, JJ) need right "10". Column layout "ChoiceKCSP".
class StockGoodsPicker : public PickerShell
{
    Q_OBJECT
public:
    explicit StockGoodsPicker(QWidget *parent = nullptr);

    void setWarehouseCode(const QString &code) { m_warehouse = code; }
    QString warehouseCode() const { return m_warehouse; }
    QString categoryPrefix() const { return m_prefix; }

    // Reads the list (mode 0: as NOFKC says; 1: positive stock only). Nothing without a
    // warehouse.
    void showRows(int mode = 0);

    // The picked row, every field by name; empty before a pick.
    QSqlRecord chosenRow() const { return m_chosen; }

protected:
    bool choose(int row) override;
    void reload() override { showRows(m_mode); }

private:
    QString m_warehouse;
    QString m_prefix;
    int m_mode = 0;
    QSqlRecord m_chosen;
};
