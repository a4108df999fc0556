#include "seed.h"

namespace seed {

namespace {

struct PrintKey {
    const char *key;
    const char *name;
    const char *file; // nullptr: the name followed by ".frf"
};

// Every print key with the display name of its format. Keys compare without regard to
// case; the spelling kept here is the one older data sets already hold.
constexpr PrintKey printKeys[] = {
    {"rkd", "采购入库单打印格式", nullptr},
    {"thd", "采购退货单打印格式", nullptr},
    {"xsd", "销售出库单打印格式", nullptr},
    {"xtd", "销售退货单打印格式", nullptr},
    {"pdd", "盘点单打印格式", nullptr},
    {"DBD", "调拨单打印格式", nullptr},
    {"skd", "收款单打印格式", nullptr},
    {"fkd", "付款单打印格式", nullptr},
    {"djf", "兑现积分单打印格式", nullptr},
    {"CZD", "充值单打印格式", nullptr},
    {"srd", "其它收入单打印格式", nullptr},
    {"zcd", "费用支出单打印格式", nullptr},
    {"TXM", "条形码打印格式", nullptr},
    {"TXMBQ", "标签打印格式", nullptr},
    {"bb_xsd", "销售出库单查询打印格式", nullptr},
    {"bb_rkd", "采购入库单查询打印格式", nullptr},
    {"bb_thd", "采购退货单查询打印格式", nullptr},
    {"bb_xtd", "销售退货单查询打印格式", nullptr},
    {"bb_pdd", "盘点单查询打印格式", nullptr},
    {"bb_dbd", "调拨单查询打印格式", nullptr},
    {"bb_skd", "收款单查询打印格式", nullptr},
    {"bb_fkd", "付款单查询打印格式", nullptr},
    {"bb_czd", "充值单查询打印格式", nullptr},
    {"bb_srd", "其它收入单查询打印格式", nullptr},
    {"bb_zcd", "费用支出单查询打印格式", nullptr},
    // The points-exchange bill list has a key of its own.
    {"bb_djf", "兑现积分单查询打印格式", nullptr},
    {"bb_xsdmx", "销售出库明细打印格式", nullptr},
    {"bb_rkdmx", "采购入库明细打印格式", nullptr},
    {"bb_thdmx", "采购退货明细打印格式", nullptr},
    {"bb_xtdmx", "销售退货明细打印格式", nullptr},
    {"bb_skdmx", "收款明细打印格式", nullptr},
    {"bb_fkdmx", "付款明细打印格式", nullptr},
    {"bb_dbdmx", "调拨单明细打印格式", nullptr},
    {"kc_kcdtb", "库存明细打印格式", nullptr},
    {"bb_xsd_HZ", "销售出库单业绩汇总打印格式", nullptr},
    {"bb_jxchz", "进销存汇总表打印格式", nullptr},
    {"BB_LSZ", "流水账打印格式", "流水账打印格式1.frf"},
};

struct ExchangeTable {
    const char *table;
    const char *description;
};

// Tables offered for import and export. Employees (with their passwords and rights) are
// deliberately not among them.
constexpr ExchangeTable exchangeTables[] = {
    {"BM_SP", "商品资料"},
    {"BM_SPLB", "商品类别"},
    {"BM_KH", "会员资料"},
    {"BM_KHJB", "会员级别"},
    {"BM_GHS", "供货商"},
    {"BM_CK", "仓库资料"},
    {"BM_XM", "收支项目资料"},
    {"BM_TXLB", "套餐名称"},
    {"BM_TX", "套餐明细"},
    {"BM_JFSP", "积分商品"},
    {"KC_KCDTB", "库存"},
};

Row row(const QString &table, const QStringList &columns, const QVariantList &values)
{
    Q_ASSERT(columns.size() == values.size());
    return Row{table, columns, values};
}

} // namespace

QList<Row> baseRows()
{
    QList<Row> rows;

    // The warehouse that new users and the administrator work in.
    rows << row(QStringLiteral("BM_CK"), {QStringLiteral("BM"), QStringLiteral("MC")},
                {QStringLiteral("001"), QStringLiteral("总仓库")});

    // The administrator: every menu allowed (empty rights columns) and every other right.
    // The password is hashed by the database creation right after this insert.
    rows << row(QStringLiteral("BM_YG"),
                {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("DLMC"),
                 QStringLiteral("MM"), QStringLiteral("MRCK"), QStringLiteral("QX1"),
                 QStringLiteral("QX2"), QStringLiteral("QX3"), QStringLiteral("QX4"),
                 QStringLiteral("QXQT")},
                {QStringLiteral("000"), QStringLiteral("系统管理员"),
                 QString::fromLatin1(adminLogin), QString::fromLatin1(adminInitialPassword),
                 QStringLiteral("001"), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                 QStringLiteral("QX-10,11,12,13,14,15,16,17,18,19,20,21,")});

    // The walk-in customer and the general supplier that bills fall back to.
    rows << row(QStringLiteral("BM_KH"),
                {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("JG"),
                 QStringLiteral("ZK"), QStringLiteral("TSJ"), QStringLiteral("QF")},
                {QStringLiteral("999"), QStringLiteral("普通客户"), QStringLiteral("原价"), 1,
                 0, 0});
    rows << row(QStringLiteral("BM_GHS"), {QStringLiteral("BM"), QStringLiteral("MC")},
                {QStringLiteral("001"), QStringLiteral("通用供货商")});

    // One open-ended level from 0 points, so every member's total finds a level.
    rows << row(QStringLiteral("BM_KHJB"),
                {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("ZK"),
                 QStringLiteral("QJF"), QStringLiteral("ZJF")},
                {QStringLiteral("01"), QStringLiteral("普通会员"), 1, 0, 0});

    // The company record: defaults of new bills, one point per yuan, no store-wide discount,
    // backups in the program's own backup folder (an empty folder would be "wrong" at every exit).
    rows << row(QStringLiteral("BM_GSXX"),
                {QStringLiteral("gsmc"), QStringLiteral("DH"), QStringLiteral("DZ"),
                 QStringLiteral("log"), QStringLiteral("bf"), QStringLiteral("MR_GHS"),
                 QStringLiteral("MR_GHSMC"), QStringLiteral("MR_KH"),
                 QStringLiteral("MR_KHMC"), QStringLiteral("xjf"), QStringLiteral("TZK")},
                {QStringLiteral("我的超市"), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("backup\\"),
                 QStringLiteral("001"), QStringLiteral("通用供货商"), QStringLiteral("999"),
                 QStringLiteral("普通客户"), 1, 1});

    for (const PrintKey &k : printKeys) {
        const QString name = QString::fromUtf8(k.name);
        const QString file = k.file ? QString::fromUtf8(k.file) : name + QStringLiteral(".frf");
        rows << row(QStringLiteral("GG_DJ"),
                    {QStringLiteral("DM"), QStringLiteral("MC"), QStringLiteral("DZ")},
                    {QString::fromLatin1(k.key), name, file});
    }

    for (const ExchangeTable &t : exchangeTables) {
        rows << row(QStringLiteral("GG_XTB"),
                    {QStringLiteral("MC"), QStringLiteral("SM"), QStringLiteral("XZ")},
                    {QString::fromLatin1(t.table), QString::fromUtf8(t.description),
                     QStringLiteral("F")});
    }

    return rows;
}

} // namespace seed
