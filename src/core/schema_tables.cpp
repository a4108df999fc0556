/*
 * Builds the program's fixed list of table definitions once and answers name look-ups on it.
 * buildTables assembles every table, using masterTable, billHeader and billLines for the key,
 * index and column pattern each kind shares. tables() keeps the result in a static that lives
 * until the program ends. nameIndex maps upper-cased table and column names to pointers into that
 * static list, so those pointers stay valid for the whole run. findTable, tableColumn and
 * moneyScale all resolve through that index, trying a name as given before its upper-case form.
 */
#include "schema.h"
#include "nametable.h"

#include <QHash>

namespace schema {

namespace {

// Bill numbers are the day, the user code and a five-digit sequence; user codes may be as
// long as any code, so every column that holds a bill number takes the width of a code.
constexpr int billIdWidth = 50;
// Goods names, units and attributes are copied from BM_SP into bills and lists, so the
// copies are as wide as the goods columns.
constexpr int goodsNameWidth = 100;
// Unit prices keep more decimals than amounts: the price decimals setting goes up to 3 and
// a discounted price is stored unrounded.
constexpr int priceScale = 4;
// Plain numeric columns of older data sets.
constexpr int plainNumericScale = 4;

// Code tables are keyed by their code column BM alone, and every call here passes a textNN BM
// column first. Apart from BM_SP and BM_KH, which assign their own indexes afterwards, no index is
// added beyond the key.
Table masterTable(const QString &name, QList<Column> columns)
{
    Table t;
    t.name = name;
    t.columns = std::move(columns);
    t.primaryKey = {QStringLiteral("BM")};
    return t;
}

// The comparison ignores case, so "khbm" matches a KHBM column. The helpers use this to add
// indexes only for columns a table really has.
bool hasColumn(const Table &t, const QString &name)
{
    for (const Column &c : t.columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Lists and reports pick bills by date range and by customer or supplier.
Table billHeader(const QString &name, QList<Column> columns)
{
    // Columns are moved in first and the save count appended after them, so BBH is always a
    // header's last column.
    Table t;
    t.name = name;
    t.columns = std::move(columns);
    // How many times the bill was saved: a save that finds another count than it loaded lost a
    // race with another PC's save and must not write over it.
    t.columns << counter(schema::saveCountColumn());
    // A header has one row per bill, keyed by its bill number in ID; its lines in the matching
    // *_MX table share that ID.
    t.primaryKey = {QStringLiteral("ID")};
    // Each header gets only the indexes its columns allow. RKD_ZB has RQ and GHSBM, so it gets
    // two. XSD_ZB has RQ and KHBM. SRD_ZB has only RQ, and DBD_ZB, whose warehouse columns are not
    // in this list, gets only RQ.
    for (const QString &c : {QStringLiteral("RQ"), QStringLiteral("KHBM"), QStringLiteral("GHSBM")}) {
        if (hasColumn(t, c))
            t.indexes << QStringList{c};
    }
    return t;
}

// Lines are read by their bill and, for stock and sales reports, by goods.
Table billLines(const QString &name, QList<Column> columns)
{
    // Lines have no primary key, because many lines share one bill ID. JCD_ZB is also built here,
    // so it has no save count and no key, only these indexes.
    Table t;
    t.name = name;
    t.columns = std::move(columns);
    // Assigned rather than appended, so the ID index is always the first one. SKD_MX and FKD_MX
    // append their DJ_ID index after it.
    t.indexes = {{QStringLiteral("ID")}};
    // Only tables with a goods code get this index. For example, SKD_MX and FKD_MX settle bills,
    // not goods, so they have none.
    if (hasColumn(t, QStringLiteral("SPBM")))
        t.indexes << QStringList{QStringLiteral("SPBM")};
    return t;
}

// The goods columns that every goods bill line carries, in the usual order.
QList<Column> goodsLineStart()
{
    // The order is relied on: DBD_MX replaces entries 1 (DJXH) and 2 (SPBM) by position. A column
    // inserted before SPBM would change what that code overwrites.
    return {
        textNN(QStringLiteral("ID"), billIdWidth),
        integer(QStringLiteral("DJXH")),
        text(QStringLiteral("SPBM")),
        text(QStringLiteral("SPMC"), goodsNameWidth),
        text(QStringLiteral("TXM")),
        text(QStringLiteral("XH")),
        text(QStringLiteral("DW"), goodsNameWidth),
        text(QStringLiteral("SCCJ"), goodsNameWidth),
        text(QStringLiteral("JX")),
        text(QStringLiteral("SCPH")),
        date(QStringLiteral("YXQZ")),
    };
}

// The order of `all` is the creation order that tables() reports. Tables are appended one after
// another, either in their own blocks or through the helpers.
QList<Table> buildTables()
{
    QList<Table> all;

    // --- Program tables: print formats, exchange list, grid layouts, bill-number counters
    // and the pinyin fallback list. (The schema version table is made with the schema.)
    {
        // One row per print key; keys are looked up in any letter case.
        Table t;
        // Print formats, keyed by a short code of at most 10 characters.
        t.name = QStringLiteral("GG_DJ");
        t.columns = {
            textNN(QStringLiteral("DM"), 10),
            text(QStringLiteral("MC"), 50),
            text(QStringLiteral("DZ"), 100),
        };
        t.primaryKey = {QStringLiteral("DM")};
        all << t;
    }
    {
        // Tables that the import and export window copies to and from files.
        Table t;
        t.name = QStringLiteral("GG_XTB");
        // A one-character XZ column and no index besides the key on MC.
        t.columns = {
            textNN(QStringLiteral("MC"), 50),
            text(QStringLiteral("SM"), 50),
            text(QStringLiteral("XZ"), 1),
        };
        t.primaryKey = {QStringLiteral("MC")};
        all << t;
    }
    {
        // Saved column layouts: one row per grid key and column position.
        Table t;
        t.name = QStringLiteral("GG_BD");
        t.columns = {
            textNN(QStringLiteral("BBName"), 50),
            integerNN(QStringLiteral("XH")),
            text(QStringLiteral("T_Name"), 50),
            integer(QStringLiteral("T_KD")),
            text(QStringLiteral("T_XS"), 10),
        };
        // A layout row is identified by the grid key together with its position. XH is therefore
        // not null, since a key column must hold a value.
        t.primaryKey = {QStringLiteral("BBName"), QStringLiteral("XH")};
        all << t;
    }
    {
        // Last bill sequence per user, bill kind and day.
        Table t;
        // A day is held as text of at most 10 characters, which fits a "yyyy-MM-dd" string. DJSL
        // starts at 0 through counter.
        t.name = QStringLiteral("GG_XZ");
        t.columns = {
            textNN(QStringLiteral("YGBM"), 50),
            textNN(QStringLiteral("DJLX"), 10),
            textNN(QStringLiteral("RQ"), 10),
            counter(QStringLiteral("DJSL")),
        };
        // The three columns form a unique key, not a primary key, so each user, bill kind and day
        // has at most one counter row.
        t.uniqueKeys = {{QStringLiteral("YGBM"), QStringLiteral("DJLX"), QStringLiteral("RQ")}};
        all << t;
    }
    {
        // Pinyin initials of the characters that the GB2312 ranges do not place.
        Table t;
        // There is no key, so nothing in the schema stops two rows for one character. The column
        // names are lower case and are stored in the name index as "MC" and "JP".
        t.name = QStringLiteral("BM_JP");
        t.columns = {
            text(QStringLiteral("mc"), 10),
            text(QStringLiteral("jp"), 10),
        };
        // The index on mc serves the look-up of one character at a time.
        t.indexes = {{QStringLiteral("mc")}};
        all << t;
    }

    // --- Company record (one row) and the users with their rights.
    {
        Table t;
        // The company record has neither a key nor an index, so the schema itself does not limit
        // it to one row.
        t.name = QStringLiteral("BM_GSXX");
        t.columns = {
            text(QStringLiteral("gsmc"), 100),
            text(QStringLiteral("DH"), 50),
            text(QStringLiteral("DZ"), 100),
            text(QStringLiteral("log"), 255),
            text(QStringLiteral("bf"), 255),
            text(QStringLiteral("MR_GHS"), 50),
            text(QStringLiteral("MR_GHSMC"), 50),
            text(QStringLiteral("MR_KH"), 50),
            text(QStringLiteral("MR_KHMC"), 50),
            money(QStringLiteral("xjf"), plainNumericScale),
            money(QStringLiteral("TZK"), 2),
        };
        all << t;
    }
    // Passwords are stored as salted hashes and the menu rights hold one token per menu
    // item, so those columns are wider than a name.
    all << masterTable(QStringLiteral("BM_YG"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           text(QStringLiteral("DLMC")),
                           text(QStringLiteral("MM"), 255),
                           text(QStringLiteral("MRCK")),
                           text(QStringLiteral("ZW")),
                           text(QStringLiteral("DH")),
                           text(QStringLiteral("DZ")),
                           date(QStringLiteral("SR")),
                           date(QStringLiteral("SRBZ")),
                           text(QStringLiteral("BZ")),
                           text(QStringLiteral("QX1"), 255),
                           text(QStringLiteral("QX2"), 255),
                           text(QStringLiteral("QX3"), 255),
                           text(QStringLiteral("QX4"), 255),
                           text(QStringLiteral("QXQT"), 255),
                       });

    // --- Code tables: warehouses, goods categories, packages, income and expense items.
    all << masterTable(QStringLiteral("BM_CK"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           text(QStringLiteral("DM")),
                           text(QStringLiteral("DZ")),
                           text(QStringLiteral("DH")),
                       });
    // Goods categories: code, name and a JFGZ text, keyed by BM like every master table.
    all << masterTable(QStringLiteral("BM_SPLB"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           text(QStringLiteral("JFGZ")),
                       });
    // Package kinds have only a code and a name. Their contents are the BM_TX rows whose LB holds
    // this code.
    all << masterTable(QStringLiteral("BM_TXLB"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                       });
    {
        // Package contents: the goods lines of the package whose code is in LB. A goods
        // code may appear twice in one package, so a line is told apart by its row id.
        Table t;
        // ID is an AutoId, a not-null integer filled by the database, but it is not declared the
        // primary key; the table has none. Only LB is indexed, for reading one package's contents.
        t.name = QStringLiteral("BM_TX");
        t.columns = {
            text(QStringLiteral("BM")),
            text(QStringLiteral("MC"), goodsNameWidth),
            money(QStringLiteral("SL"), 2),
            money(QStringLiteral("DJ"), 2),
            text(QStringLiteral("LB")),
            autoId(QStringLiteral("ID")),
        };
        t.indexes = {{QStringLiteral("LB")}};
        all << t;
    }
    // Income and expense items carry a yes/no SZ flag next to code and name.
    all << masterTable(QStringLiteral("BM_XM"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           flag(QStringLiteral("SZ")),
                       });

    // --- Suppliers and their accounts.
    all << masterTable(QStringLiteral("BM_GHS"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           text(QStringLiteral("LXR")),
                           text(QStringLiteral("DH")),
                           text(QStringLiteral("DZ")),
                           account(QStringLiteral("LJJE")),
                           account(QStringLiteral("ZHQK")),
                           text(QStringLiteral("BZ")),
                       });

    // --- Goods.
    {
        // The name, unit and maker columns are 100 wide, the same as goodsNameWidth, because bills
        // copy them. The seven price columns keep priceScale (4) decimals, while TJE and TSL keep
        // 3.
        Table t = masterTable(QStringLiteral("BM_SP"),
                              {
                                  textNN(QStringLiteral("BM")),
                                  text(QStringLiteral("MC"), 100),
                                  text(QStringLiteral("TXM")),
                                  text(QStringLiteral("XH")),
                                  text(QStringLiteral("DW"), 100),
                                  text(QStringLiteral("JX")),
                                  text(QStringLiteral("SCCJ"), 100),
                                  flag(QStringLiteral("TDZ")),
                                  flag(QStringLiteral("TJF")),
                                  money(QStringLiteral("KCXX"), plainNumericScale),
                                  money(QStringLiteral("JJ"), priceScale),
                                  money(QStringLiteral("LSJ"), priceScale),
                                  money(QStringLiteral("SJ1"), priceScale),
                                  money(QStringLiteral("SJ2"), priceScale),
                                  money(QStringLiteral("SJ3"), priceScale),
                                  money(QStringLiteral("SJ4"), priceScale),
                                  money(QStringLiteral("SJ5"), priceScale),
                                  money(QStringLiteral("TJE"), 3),
                                  money(QStringLiteral("TSL"), 3),
                                  text(QStringLiteral("JP")),
                                  text(QStringLiteral("LB")),
                                  text(QStringLiteral("BZ"), 200),
                                  text(QStringLiteral("PZWH")),
                                  text(QStringLiteral("JFGZ")),
                                  money(QStringLiteral("QCKC"), 2),
                                  text(QStringLiteral("TP"), 255),
                              });
        // Barcode scans, category trees and pinyin searches look goods up by these.
        t.indexes = {{QStringLiteral("TXM")}, {QStringLiteral("LB")}, {QStringLiteral("JP")}};
        all << t;
    }

    // --- Members, member levels and points changes.
    {
        // The points and balance columns are account columns, never Null and starting at 0, so
        // relative updates such as ZJF = ZJF + 5 never meet Null. ZK keeps priceScale decimals.
        Table t = masterTable(QStringLiteral("BM_KH"),
                              {
                                  textNN(QStringLiteral("BM")),
                                  text(QStringLiteral("MC")),
                                  text(QStringLiteral("KH")),
                                  text(QStringLiteral("LJ")),
                                  text(QStringLiteral("XB")),
                                  text(QStringLiteral("DH")),
                                  text(QStringLiteral("QTDH"), 100),
                                  text(QStringLiteral("QQ")),
                                  date(QStringLiteral("SR")),
                                  date(QStringLiteral("SRBAK")),
                                  text(QStringLiteral("DW"), 100),
                                  text(QStringLiteral("DZ"), 100),
                                  text(QStringLiteral("ZJLX")),
                                  text(QStringLiteral("ZJ")),
                                  text(QStringLiteral("JSR")),
                                  text(QStringLiteral("JSRBM")),
                                  account(QStringLiteral("JSRJF")),
                                  text(QStringLiteral("JB")),
                                  text(QStringLiteral("JG")),
                                  money(QStringLiteral("ZK"), priceScale),
                                  account(QStringLiteral("ZJF")),
                                  account(QStringLiteral("DXJF")),
                                  account(QStringLiteral("SYJF")),
                                  account(QStringLiteral("LJXF")),
                                  account(QStringLiteral("ZHYE")),
                                  account(QStringLiteral("ZHQK")),
                                  text(QStringLiteral("BZ")),
                                  text(QStringLiteral("JP")),
                                  date(QStringLiteral("RQ")),
                                  date(QStringLiteral("ZJRQ")),
                                  flag(QStringLiteral("TSJ")),
                                  flag(QStringLiteral("QF")),
                                  text(QStringLiteral("CKBM")),
                              });
        // The till finds a member by card, phone or pinyin initials.
        t.indexes = {{QStringLiteral("CKBM")}, {QStringLiteral("KH")}, {QStringLiteral("DH")},
                     {QStringLiteral("JP")}};
        all << t;
    }
    // A level covers the total points from QJF up to (not including) ZJF; ZJF 0 is open.
    all << masterTable(QStringLiteral("BM_KHJB"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC")),
                           money(QStringLiteral("ZK"), 2),
                           money(QStringLiteral("QJF"), 2),
                           money(QStringLiteral("ZJF"), 2),
                       });
    // Points changes are bills, so they get an ID key, the BBH save count, and indexes on RQ and
    // KHBM. The six points columns keep plainNumericScale (4) decimals.
    all << billHeader(QStringLiteral("JF_XG"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KHMC")),
                          money(QStringLiteral("ZJF"), plainNumericScale),
                          money(QStringLiteral("DXJF"), plainNumericScale),
                          money(QStringLiteral("SYJF"), plainNumericScale),
                          money(QStringLiteral("X_ZJF"), plainNumericScale),
                          money(QStringLiteral("X_DXJF"), plainNumericScale),
                          money(QStringLiteral("X_SYJF"), plainNumericScale),
                      });

    // --- Stock: one row per warehouse, goods and batch.
    {
        // Stock rows are keyed by a unique key rather than a primary key. All three key columns
        // are not null, and both databases treat Null values as distinct in unique keys, so the
        // uniqueness holds for every row.
        Table t;
        t.name = QStringLiteral("KC_KCDTB");
        t.columns = {
            textNN(QStringLiteral("CKBM")),
            textNN(QStringLiteral("SPBM")),
            textNN(QStringLiteral("SCPH")),
            account(QStringLiteral("KCSL")),
            account(QStringLiteral("KCJE")),
            account(QStringLiteral("CBJJ"), 3),
            account(QStringLiteral("JCSL")),
            date(QStringLiteral("YXQZ")),
        };
        // The unique key starts with CKBM, so the separate SPBM index serves look-ups of one goods
        // item across all warehouses.
        t.uniqueKeys = {{QStringLiteral("CKBM"), QStringLiteral("SPBM"), QStringLiteral("SCPH")}};
        t.indexes = {{QStringLiteral("SPBM")}};
        all << t;
    }

    // --- Purchase receipts and purchase returns.
    all << billHeader(QStringLiteral("RKD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("GHSBM")),
                          text(QStringLiteral("GHSMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          money(QStringLiteral("SF")),
                          account(QStringLiteral("QK")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 10),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                          account(QStringLiteral("HK"), 3),
                      });
    {
        // The price and amount columns come after the shared goods columns, so DJXH stays at
        // position 1 and SPBM at 2. ZQDJ keeps 3 decimals, and SL and JE keep the default 2.
        QList<Column> c = goodsLineStart();
        c << money(QStringLiteral("ZQDJ"), 3) << money(QStringLiteral("ZK"), priceScale)
          << money(QStringLiteral("DJ"), priceScale) << money(QStringLiteral("SL"))
          << money(QStringLiteral("JE")) << text(QStringLiteral("BZ"));
        all << billLines(QStringLiteral("RKD_MX"), c);
    }
    // Purchase returns mirror receipts, but have SS where receipts have SF. They also get RQ and
    // GHSBM indexes and the save count.
    all << billHeader(QStringLiteral("THD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("GHSBM")),
                          text(QStringLiteral("GHSMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          money(QStringLiteral("SS")),
                          account(QStringLiteral("QK")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 10),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                          account(QStringLiteral("HK"), 3),
                      });
    {
        // These lines have no ZQDJ or ZK: only quantity, unit price (priceScale), amount and
        // remark follow the goods columns.
        QList<Column> c = goodsLineStart();
        c << money(QStringLiteral("SL")) << money(QStringLiteral("DJ"), priceScale)
          << money(QStringLiteral("JE")) << text(QStringLiteral("BZ"));
        all << billLines(QStringLiteral("THD_MX"), c);
    }

    // --- Sales bills, their deposits and sales returns.
    all << billHeader(QStringLiteral("XSD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("SJ")),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KHMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          money(QStringLiteral("SS")),
                          money(QStringLiteral("SS_CZ")),
                          money(QStringLiteral("SS_SK")),
                          money(QStringLiteral("SS_DJQ")),
                          money(QStringLiteral("ZL")),
                          money(QStringLiteral("SK")),
                          account(QStringLiteral("QK")),
                          account(QStringLiteral("HK")),
                          money(QStringLiteral("ZML")),
                          money(QStringLiteral("JF")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 10),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                          text(QStringLiteral("TXMC")),
                          integer(QStringLiteral("MS")),
                          text(QStringLiteral("JB")),
                      });
    {
        // Sales lines carry the richest set. ZQYJ keeps 3 decimals and ZQDJ 2, ZK and DJ keep
        // priceScale, and JJ, ML, TJFJE and MXJF keep the default 2.
        QList<Column> c = goodsLineStart();
        c << money(QStringLiteral("ZQYJ"), 3) << money(QStringLiteral("ZQDJ"), 2)
          << money(QStringLiteral("SL")) << money(QStringLiteral("ZK"), priceScale)
          << money(QStringLiteral("DJ"), priceScale) << money(QStringLiteral("JE"))
          << money(QStringLiteral("JJ")) << money(QStringLiteral("ML"))
          << text(QStringLiteral("BZ")) << flag(QStringLiteral("TDZ"))
          << flag(QStringLiteral("TJF")) << money(QStringLiteral("TJFJE"))
          << money(QStringLiteral("MXJF")) << text(QStringLiteral("JFGZ"));
        all << billLines(QStringLiteral("XSD_MX"), c);
    }
    // Goods paid for and left in the shop's keeping, one row per deposit line.
    all << billLines(QStringLiteral("JCD_ZB"),
                     {
                         textNN(QStringLiteral("ID"), billIdWidth),
                         date(QStringLiteral("RQ")),
                         text(QStringLiteral("KHBM")),
                         text(QStringLiteral("KHMC")),
                         text(QStringLiteral("SPBM")),
                         text(QStringLiteral("SPMC"), goodsNameWidth),
                         account(QStringLiteral("JCSL")),
                         account(QStringLiteral("TQSL")),
                         account(QStringLiteral("SYSL")),
                         text(QStringLiteral("BZ")),
                     });
    // Sales returns get RQ and KHBM indexes. HK keeps 3 decimals here, while XSD_ZB uses the
    // default 2.
    all << billHeader(QStringLiteral("XTD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KHMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          money(QStringLiteral("SF")),
                          account(QStringLiteral("QK")),
                          money(QStringLiteral("JF")),
                          money(QStringLiteral("ZML")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 10),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                          account(QStringLiteral("HK"), 3),
                          text(QStringLiteral("SJ")),
                          text(QStringLiteral("JB")),
                      });
    {
        // The return lines keep ZQDJ at priceScale and MXJF at plainNumericScale, while the
        // matching sales-line columns use 2.
        QList<Column> c = goodsLineStart();
        c << money(QStringLiteral("ZQDJ"), priceScale) << money(QStringLiteral("SL"))
          << money(QStringLiteral("ZK"), priceScale) << money(QStringLiteral("DJ"), priceScale)
          << money(QStringLiteral("JE")) << money(QStringLiteral("JJ"))
          << money(QStringLiteral("ML")) << text(QStringLiteral("BZ"))
          << flag(QStringLiteral("TDZ")) << flag(QStringLiteral("TJF"))
          << money(QStringLiteral("TJFJE")) << text(QStringLiteral("JFGZ"))
          << money(QStringLiteral("MXJF"), plainNumericScale);
        all << billLines(QStringLiteral("XTD_MX"), c);
    }

    // --- Stocktaking and stock transfers.
    all << billHeader(QStringLiteral("PDD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 10),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                      });
    {
        // Stocktaking lines hold quantities and amounts side by side: SL, XSL, YKSL, XJE, YKJE and
        // JE, all with 2 decimals.
        QList<Column> c = goodsLineStart();
        c << money(QStringLiteral("SL")) << money(QStringLiteral("XSL"))
          << money(QStringLiteral("YKSL")) << money(QStringLiteral("XJE"))
          << money(QStringLiteral("YKJE")) << money(QStringLiteral("JE"))
          << text(QStringLiteral("BZ"));
        all << billLines(QStringLiteral("PDD_MX"), c);
    }
    // Transfer headers name two warehouses, CKBM and DRCKBM. billHeader indexes neither, so RQ is
    // the only index added.
    all << billHeader(QStringLiteral("DBD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                          text(QStringLiteral("DRCKBM")),
                          text(QStringLiteral("DRCKMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("ZSL")),
                          money(QStringLiteral("ZJE")),
                          text(QStringLiteral("BZ"), 250),
                          text(QStringLiteral("SH"), 10),
                      });
    {
        QList<Column> c = goodsLineStart();
        // Transfer lines always name their goods and line number.
        c[1] = integerNN(QStringLiteral("DJXH"));
        // This replacement relies on SPBM being entry 2 of goodsLineStart. The replacement keeps
        // the default width of 50, as before.
        c[2] = textNN(QStringLiteral("SPBM"));
        // SCPH1 is a second batch column after the goods columns' own SCPH. BZ is 250 wide, the
        // same as the header's BZ.
        c << text(QStringLiteral("SCPH1")) << money(QStringLiteral("SL"))
          << money(QStringLiteral("DJ")) << money(QStringLiteral("JE"))
          << text(QStringLiteral("BZ"), 250);
        all << billLines(QStringLiteral("DBD_MX"), c);
    }

    // --- Customer receipts and supplier payments: one line per settled bill.
    all << billHeader(QStringLiteral("SKD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KHMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("SS")),
                          money(QStringLiteral("CS")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 50),
                          text(QStringLiteral("CKBM")),
                      });
    all << billHeader(QStringLiteral("FKD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          date(QStringLiteral("RQ")),
                          text(QStringLiteral("GHSBM")),
                          text(QStringLiteral("GHSMC")),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("ZDR")),
                          money(QStringLiteral("SS")),
                          text(QStringLiteral("BZ"), 100),
                          text(QStringLiteral("SH"), 50),
                          text(QStringLiteral("CKBM")),
                      });
    // Both settlement line tables are built from identical columns. Neither has SPBM, so billLines
    // gives them only the ID index.
    for (const QString &name : {QStringLiteral("SKD_MX"), QStringLiteral("FKD_MX")}) {
        Table t = billLines(name,
                            {
                                textNN(QStringLiteral("ID"), billIdWidth),
                                text(QStringLiteral("DJLX")),
                                text(QStringLiteral("DJ_ID"), billIdWidth),
                                date(QStringLiteral("RQ")),
                                text(QStringLiteral("JBR")),
                                text(QStringLiteral("ZDR")),
                                money(QStringLiteral("ZSL")),
                                money(QStringLiteral("ZJE")),
                                money(QStringLiteral("SS")),
                                money(QStringLiteral("QK")),
                                money(QStringLiteral("BCSK")),
                                text(QStringLiteral("BZ")),
                            });
        // DJ_ID holds the number of the settled bill, so it is billIdWidth wide. This index finds
        // the settlement lines of a given bill.
        t.indexes << QStringList{QStringLiteral("DJ_ID")};
        all << t;
    }

    // --- Customer top-ups, other income and expenses.
    all << billHeader(QStringLiteral("CZD_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KH")),
                          date(QStringLiteral("RQ")),
                          money(QStringLiteral("JE")),
                          money(QStringLiteral("ZS")),
                          money(QStringLiteral("ZJE")),
                          money(QStringLiteral("ZSJF")),
                          text(QStringLiteral("BZ"), 200),
                          text(QStringLiteral("SH"), 1),
                          text(QStringLiteral("CKBM")),
                          text(QStringLiteral("CKMC")),
                      });
    // Income and expense bills share the same five columns. Only RQ gets an index, because XM is
    // not in billHeader's list.
    for (const QString &name : {QStringLiteral("SRD_ZB"), QStringLiteral("ZCD_ZB")}) {
        all << billHeader(name,
                          {
                              textNN(QStringLiteral("ID"), billIdWidth),
                              text(QStringLiteral("XM")),
                              date(QStringLiteral("RQ")),
                              money(QStringLiteral("JE")),
                              text(QStringLiteral("BZ"), 200),
                          });
    }

    // --- Points-exchange gifts and exchange bills.
    all << masterTable(QStringLiteral("BM_JFSP"),
                       {
                           textNN(QStringLiteral("BM")),
                           text(QStringLiteral("MC"), 100),
                           text(QStringLiteral("XH")),
                           text(QStringLiteral("DW"), 100),
                           text(QStringLiteral("BZ"), 200),
                           account(QStringLiteral("KCSL")),
                           money(QStringLiteral("JF")),
                       });
    // Exchange bills have both RQ and KHBM, so billHeader indexes both. SH is a single character
    // wide, as in CZD_ZB.
    all << billHeader(QStringLiteral("DJF_ZB"),
                      {
                          textNN(QStringLiteral("ID"), billIdWidth),
                          text(QStringLiteral("JBR")),
                          text(QStringLiteral("KHBM")),
                          text(QStringLiteral("KH")),
                          date(QStringLiteral("RQ")),
                          money(QStringLiteral("BCJF")),
                          money(QStringLiteral("ZSL")),
                          text(QStringLiteral("BZ"), 200),
                          text(QStringLiteral("SH"), 1),
                          text(QStringLiteral("CKBM")),
                      });
    // Exchange lines are not built from goodsLineStart: they have no barcode, batch or expiry.
    // They still get the ID and SPBM indexes from billLines.
    all << billLines(QStringLiteral("DJF_MX"),
                     {
                         textNN(QStringLiteral("ID"), billIdWidth),
                         integer(QStringLiteral("DJXH")),
                         text(QStringLiteral("SPBM")),
                         text(QStringLiteral("SPMC"), goodsNameWidth),
                         text(QStringLiteral("DW"), goodsNameWidth),
                         money(QStringLiteral("SL")),
                         money(QStringLiteral("JF")),
                         text(QStringLiteral("BZ"), 200),
                     });

    // --- Label lists: each user's barcode and shelf-label list, ID is the user's code.
    for (const QString &name : {QStringLiteral("BM_TXM"), QStringLiteral("BM_TXMBQ")}) {
        // A plain Table is used, not billLines, so these lists get only the ID index set below.
        // They get no SPBM index and no key.
        Table t;
        t.name = name;
        t.columns = {
            textNN(QStringLiteral("ID")),
            integer(QStringLiteral("XH")),
            text(QStringLiteral("SPBM")),
            text(QStringLiteral("SPMC"), goodsNameWidth),
            text(QStringLiteral("TXH")),
            integer(QStringLiteral("SL")),
            money(QStringLiteral("LSJ")),
            money(QStringLiteral("SJ1")),
            text(QStringLiteral("TXM")),
        };
        t.indexes = {{QStringLiteral("ID")}};
        all << t;
    }

    // --- Shift handovers written by the front-desk program; kept so its data survives.
    {
        // Handover rows have neither a key nor an index; SJ is the only column that may not be
        // Null.
        Table t;
        t.name = QStringLiteral("JBD_ZB");
        t.columns = {
            textNN(QStringLiteral("SJ")),
            text(QStringLiteral("JBR")),
            money(QStringLiteral("CSJE")),
            integer(QStringLiteral("KDSL")),
            money(QStringLiteral("BBSK")),
            integer(QStringLiteral("TDSL")),
            money(QStringLiteral("BBTK")),
            money(QStringLiteral("QCJE")),
            money(QStringLiteral("QXJE")),
            text(QStringLiteral("BZ")),
            text(QStringLiteral("JW")),
        };
        all << t;
    }

    return all;
}

} // namespace

// The list is built on the first call, and C++ makes that initialisation happen once even with
// concurrent callers. Pointers into it stay valid until the program ends.
const QList<Table> &tables()
{
    static const QList<Table> all = buildTables();
    return all;
}

namespace {
// Tables and their columns by upper-case name, built once: a bill looks a column up for every
// value a line takes.
struct NameIndex
{
    // Each table is stored under its upper-case name, for example "BM_SP".
    NameTable<const Table *> tables;
    // Keyed by the address of a Table inside tables(). A copy of a Table has another address and
    // is not found here.
    QHash<const Table *, NameTable<const Column *>> columns;
};

const NameIndex &nameIndex()
{
    // The immediately called lambda calls tables() first, so the pointers it stores point into the
    // finished static list.
    static const NameIndex index = [] {
        NameIndex i;
        for (const Table &t : tables()) {
            i.tables.insert(t.name.toUpper(), &t);
            // operator[] creates the table's entry, so even a table without columns gets one.
            NameTable<const Column *> &columns = i.columns[&t];
            // Lower-case schema names are stored upper-cased: BM_JP's "mc" is stored under "MC"
            // and BM_GSXX's "gsmc" under "GSMC".
            for (const Column &c : t.columns)
                columns.insert(c.name.toUpper(), &c);
        }
        return i;
    }();
    return index;
}

// Names are nearly always written in upper case already.
template <class T> T lookUp(const NameTable<T> &byName, const QString &name)
{
    // A name is tried as given first, so the usual upper-case name costs one look-up. For example,
    // "spbm" misses and is retried as "SPBM". An unknown name gives nullptr for the pointer types
    // used here.
    const T *found = byName.find(name);
    if (!found)
        found = byName.find(name.toUpper());
    return found ? *found : nullptr;
}
} // namespace

const Table *findTable(const QString &name)
{
    return lookUp(nameIndex().tables, name);
}

const Column *tableColumn(const Table *table, const QString &column)
{
    if (!table)
        return nullptr;
    // The index is found through the table's address, so only pointers from findTable or tables()
    // hit it.
    const auto columns = nameIndex().columns.constFind(table);
    if (columns != nameIndex().columns.cend())
        return lookUp(*columns, column);
    // A table made elsewhere than the schema's list.
    for (const Column &c : table->columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const Column *tableColumn(const QString &table, const QString &column)
{
    return tableColumn(findTable(table), column);
}

// For example, ("BM_SP", "JJ") gives priceScale, 4. ("BM_SP", "MC") is Text, so it gives 2, and an
// unknown table or column also gives 2.
int moneyScale(const QString &table, const QString &column)
{
    const Column *c = tableColumn(table, column);
    return c && c->type == ColType::Money ? c->size : 2;
}

} // namespace schema
