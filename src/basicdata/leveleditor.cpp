/*
 * Builds and opens the batch editor for table BM_KHJB, with the levels listed by code, two-decimal
 * formats and a ZK that may not be negative. Whenever a row's code is assigned, its ZK is set to
 * 1.
 */
#include "leveleditor.h"

#include "editorwindow.h"

EditorWindow *createLevelEditor()
{
    EditorConfig c;
    c.objectName = QStringLiteral("TBM_KHJB");
    c.caption = QStringLiteral("会员级别");
    c.table.table = QStringLiteral("BM_KHJB");
    c.query = [] {
        return EditorQuery { QStringLiteral("select * from BM_KHJB order by bm asc"), {} };
    };
    // QJF and ZJF share this title text before the '|'.
    const QString range = QStringLiteral("积分区间|");
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("ZK"), QStringLiteral("折扣率（%）") },
        { QStringLiteral("QJF"), range + QStringLiteral("最低积分") },
        { QStringLiteral("ZJF"), range + QStringLiteral("最高积分") } };
    c.formats = { { QStringLiteral("ZK"), QStringLiteral("#0.00") },
        { QStringLiteral("QJF"), QStringLiteral("#0.00") },
        { QStringLiteral("ZJF"), QStringLiteral("#0.00") } };
    c.pricesNotNegative({ QStringLiteral("ZK") });
    c.exportButton = true;
    c.hooks.afterCodeAssigned
        = [](EditorModel &m, int row) { m.setValue(row, QStringLiteral("ZK"), 1); };
    auto *w = new EditorWindow;
    w->configure(c);
    w->open();
    return w;
}
