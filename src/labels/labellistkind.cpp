/*
 * Builds each of the two list kinds once, as a function-local static, so every caller gets a
 * reference to the same instance that stays valid for the program's whole run.
 */
#include "labellistkind.h"

#include "goodspickers.h"

const LabelListKind &LabelListKind::barcodeList()
{
    static const LabelListKind kind {
        QStringLiteral("BB_TXM"),
        QStringLiteral("条型码打印"),
        QStringLiteral("BM_TXM"),
        QStringLiteral("TXM"),
        QString::fromLatin1(LabelGoods::barcodePrintTag),
        Copies::FromQuantity,
        false,
        true,
    };
    return kind;
}

const LabelListKind &LabelListKind::shelfLabels()
{
    // Unlike the barcode list, shelf labels print one copy per line, offer the goods-data extract
    // and open without a tab of their own.
    static const LabelListKind kind {
        QStringLiteral("BB_TXMBQ"),
        QStringLiteral("标签打印"),
        QStringLiteral("BM_TXMBQ"),
        QStringLiteral("TXMBQ"),
        QString::fromLatin1(LabelGoods::shelfLabelTag),
        Copies::One,
        true,
        false,
    };
    return kind;
}
