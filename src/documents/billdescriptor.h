#pragma once

#include "posting.h"

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

class BillModel;

// What makes one goods bill different from the others. The bill model, the bill window and the
// posting engine read it; a bill's own file builds one of these and adds only its own rules.
struct BillDescriptor
{
    enum class Party { None, Supplier, Customer };

    // One column of the lines grid, in the grid's order.
    struct GridColumn
    {
        QString field;
        QString title;
        bool readOnly = false;
        bool sum = false; // footer sum
        QString format; // display format ("#0.00", "0.000"); empty: plain
        bool hidden = false;
        bool picker = false; // ellipsis button that opens the goods picker
    };

    // The columns every goods bill starts with: ID (hidden), SPBM with the goods picker, then
    // SPMC, TXM, XH, DW and SCCJ read-only.
    static QList<GridColumn> goodsColumns()
    {
        return {
            GridColumn { QStringLiteral("ID"), QStringLiteral("单号"), true, false, {}, true },
            GridColumn {
                QStringLiteral("SPBM"), QStringLiteral("商品编码"), false, false, {}, false, true },
            GridColumn { QStringLiteral("SPMC"), QStringLiteral("商品名称"), true },
            GridColumn { QStringLiteral("TXM"), QStringLiteral("条码"), true },
            GridColumn { QStringLiteral("XH"), QStringLiteral("规格型号"), true },
            GridColumn { QStringLiteral("DW"), QStringLiteral("单位"), true },
            GridColumn { QStringLiteral("SCCJ"), QStringLiteral("其他属性"), true },
        };
    }

    QString windowName; // objectName ("Trkd")
    QString caption; // "采购入库单"
    QString kind; // bill-number kind ("RKD")
    QString printKey; // gg_dj key ("rkd")
    QString headerTable; // "RKD_ZB"
    QString linesTable; // "RKD_MX"

    Party party = Party::None;
    QString partyCodeColumn; // header columns shown in KHBM / KHMC
    QString partyNameColumn;
    QString partyTable; // where a typed code is looked up ("BM_GHS")
    QString partyPickerTag; // caller tag of the party picker
    QString companyDefaultCode; // BM_GSXX columns of the default party for a new bill
    QString companyDefaultName;

    QString paidColumn; // "SF"; empty when the bill has no paid field
    QString openColumn; // "QK"; empty when none
    QStringList zeroWhenEmpty; // header columns that a save sets to 0 when empty (SF, HK)

    bool dropEmptyLines = true; // lines without goods code are dropped at save
    bool goodsFromStock = false; // the goods picker lists the stock rows of the bill's warehouse
    int costDecimals = -1; // decimals of CBJJ at the audit; -1: the price decimals TXSW
    QString noLinesMessage; // the save's message for a bill without lines; empty: "请先选择商品！"
    QStringList hiddenMatchColumns; // goods look-up columns the several-matches chooser hides
    // A code typed into a line's goods column that finds nothing removes the line (after the
    // message) instead of leaving it empty.
    bool removeLineOfUnknownCode = false;
    bool resetLineCounterAtNew = false; // the sales bill numbers its lines per bill
    QStringList printTotalColumns; // header columns whose sum prints in words; empty: ZJE
    QList<GridColumn> columns;
    // Audit and un-audit; its line signs are also what a number typed into a line column may
    // be (a refused value is told and the cell keeps its own).
    Posting::PostingRule posting;

    // Goods lookup of a typed text (FillSP): the matching goods rows; the default reads BM_SP
    // by code, barcode or pinyin initials. `warehouse` is the bill's.
    std::function<QList<QSqlRecord>(const QString &text, const QString &warehouse, QString *error)>
        findGoods;
    // Fills the bill's prices into a line just filled from `goods` (after SPBM..SCCJ and SL).
    std::function<void(BillModel &bill, int row, const QSqlRecord &goods)> fillPrices;
    // A line column was assigned (by the user or the program); runs in assignment order.
    std::function<void(BillModel &bill, int row, const QString &field)> lineChanged;
    // After the totals changed (each post or delete of a line): open amounts and the like.
    std::function<void(BillModel &bill)> totalsChanged;
};
