#pragma once

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ReportWindow;

// What a report or list window is: its caption, keys, filters, the pieces of its query, its
// fields with their formats and footers, and where a double-click leads. The frame
// (ReportWindow) builds the window from this and runs it; a report file holds only its
// declaration and, where it has one, its own button.
namespace reports {

// A frame control a window may carry: left out, kept but never shown nor applied, or shown.
enum class Presence { Absent, Hidden, Shown };

// A result field. The query selects `expr` under `name`; the order of the fields is the
// order of the export and the printed table.
struct Field
{
    QString name;
    QString label;
    QString expr;              // empty: the header's (or line's) column of that name
    QString format;            // display format ("#0.00"); priceFormat for the login's one
    // Decimals a computed figure keeps exactly (JJ x SL of two 2-place columns: 4), so its sum
    // is read exactly before the format rounds it; -1 for a column, which has its own.
    int scale = -1;
    bool inGrid = true;        // a grid column (the export and the print still carry it)
    bool sum = false;          // footer sum
    QString right;             // other-rights code without which the field is nowhere
    bool emphasised = false;   // red bold figures
    QString gridTitle;         // the grid's title where it differs ("调出仓库|编码")
};

inline const QString priceFormat = QStringLiteral("@price");
// Money shows its two places in every list; a quantity shows its figure up to the two places
// quantities keep ("12.5", "3"), so an added-up REAL column shows no binary noise past them.
inline const QString moneyFormat = QStringLiteral("#0.00");
inline const QString quantityFormat = QStringLiteral("#0.##");

// A field by its name, its label (UTF-8) and, where it is no plain column, its expression.
Field field(const char *name, const char *label, const char *expr = nullptr);

// A filter control of one window beyond the frame's (time boxes, category look-up, field
// choice). A condition is added with the control's value bound to its one "?" unless the
// value equals `inactiveValue`.
struct ExtraControl
{
    // Tree: a one-level tree left of the grid, its root "全部" under the label's text carrying
    // allKey, one node per row of lookupSql (code, text); a choice runs the query.
    enum class Kind { Text, Choice, Lookup, Check, Tree };
    Kind kind = Kind::Text;
    QString objectName;
    QString label;
    QString initial;
    int width = 70;
    QStringList items;                    // Choice
    QString lookupSql;                    // Lookup: code and name, the codes its keys
                                          // Check: the label is its caption, "T" when ticked
    QString allKey;                       // Lookup: key of the extra "全部" row (first)
    QString condition;                    // e.g. "z.SJ >= ?"; empty: no query condition
    QString inactiveValue;                // the value that adds no condition
    bool prefix = false;                  // the value is bound with "%" after it (like)
    QHash<QString, QStringList> filterFields; // Choice: item -> fields the filter box searches
    QHash<QString, QString> itemConditions;   // Choice: item -> its condition (no value)
    bool onDateRow = true;                // beside the dates, else beside the filter box
};

// The goods-category look-up beside the filter box: its "全部" row (key "%") adds no condition.
ExtraControl goodsCategoryLookup(const char *objectName, const char *label);

// A tool-bar button a window changes: hidden, inert (shown, does nothing) or sent to a
// routine of its own.
struct ButtonRule
{
    enum class Mode { Hidden, Inert, Redirect };
    QString button;                       // SpeedButton1..5
    Mode mode = Mode::Hidden;
    std::function<void(ReportWindow *)> action;
};

// A button sent to a routine of the window's own.
inline ButtonRule redirect(const char *button, std::function<void(ReportWindow *)> action)
{
    ButtonRule rule;
    rule.button = QString::fromLatin1(button);
    rule.mode = ButtonRule::Mode::Redirect;
    rule.action = std::move(action);
    return rule;
}

struct Declaration
{
    QString objectName;                   // the window's name (Tbbxsd)
    QString caption;
    QSize size;                           // its own size at the top left; none: it fills
                                          // the background area
    QString menuItem;                     // the item that opens it
    QString printKey;
    QString designKey;                    // empty: the print key
    QStringList sourceTables;             // types of the result's columns

    // Query pieces, in their order: the fields from `from`, fixed conditions, date range,
    // warehouse, audit, debt, the extras' conditions, order. Every value is bound.
    QString from;                         // "xsd_zb z" with its joins
    QString fieldPrefix = QStringLiteral("z."); // of a field without its own expression
    QStringList fixedConditions;          // always ("z.SH = 'T'")
    QString dateCondition = QStringLiteral("z.RQ >= ? and z.RQ <= ?");
    QString warehouseCondition;           // "z.CKBM = ?"; empty: the choice filters nothing
    QString unauditedCondition;
    QString auditedCondition;
    QString debtCondition;                // "欠款单据"
    QString noDebtCondition;              // "未欠款单据"
    // Text keys the rows are sorted by first, as keys compare (Dialect::caselessOrder()), which
    // is several times cheaper for a long result on the server; then `order`.
    QStringList textKeyOrder;             // "K.CKBM", "S.BM"
    QString order;                        // "z.RQ, z.ID"

    Presence dates = Presence::Shown;
    QString datesLabel = QStringLiteral("开单日期：");
    Presence filterBox = Presence::Shown;
    bool footer = true;                   // the grid's footer row (count and sums)
    Presence warehouse = Presence::Absent;
    bool warehouseAllRow = true;          // the list offers "全部"
    QString warehouseLabel = QStringLiteral("仓    库：");
    Presence audit = Presence::Absent;
    Presence debt = Presence::Absent;

    // In grid order; fields left out of the grid follow (export and print carry them).
    QList<Field> fields;
    QStringList filterFields;             // the filter box searches these (contains)
    QList<ExtraControl> extras;
    QList<ButtonRule> buttons;

    // Drill-down: the row's `idField` goes into the number box of the bill that `billItem`
    // opens.
    QString billItem;
    QString idField = QStringLiteral("ID");

    // What the window adds of its own once it is built (an extra button).
    std::function<void(ReportWindow *)> setUp;
    // A report whose rows are not one statement's result builds them here instead (and
    // shows them with ReportWindow::rowsInMemory()); false when it failed, already told.
    std::function<bool(ReportWindow *)> build;
    // Variables a print template may ask for, beyond [TITLE].
    std::function<QVariant(const ReportWindow *, const QString &name)> printVariables;

    const Field *field(const QString &name) const;
};

} // namespace reports
