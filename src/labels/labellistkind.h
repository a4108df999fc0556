#pragma once

#include <QString>

// The barcode list and the shelf-label list are one window and one set of rules; this table
// holds everything in which the two differ.
struct LabelListKind
{
    enum class Copies {
        FromQuantity, // typed goods: its stock, at least 1; extracts: the stock or received quantity
        One,          // one label per line, whatever the quantity
    };

    QString objectName;   // "BB_TXM"
    QString caption;      // "条型码打印"
    QString table;        // "BM_TXM": a fixed name, spliced into SQL
    QString printKey;     // "TXM"
    QString callerTag;    // the goods pickers' tag, "tTXM"
    Copies copies = Copies::FromQuantity;
    bool goodsExtract = false; // "提取商品资料"
    bool ownTab = true;        // a tab in the main window's tab bar

    static const LabelListKind &barcodeList();
    static const LabelListKind &shelfLabels();
};
