#pragma once

#include "reportdeclaration.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantList>

class Dialect;

// A report's query from its declaration and the choices made in its window. Typed and chosen
// values are bound, never written into the text.
namespace reports {

enum class AuditChoice { All, Unaudited, Audited };
enum class DebtChoice { All, InDebt, NoDebt };

inline const QString allWarehouses = QStringLiteral("全部");

struct Choices
{
    QDate from;
    QDate to;
    QString warehouse = allWarehouses;    // a code, or allWarehouses
    AuditChoice audit = AuditChoice::All;
    DebtChoice debt = DebtChoice::All;
    QHash<QString, QString> extras;       // control's objectName -> its value
};

struct Query
{
    QString sql;
    QVariantList values;
};

// The combos' texts: anything but the two choices counts as "全部".
AuditChoice auditChoiceOf(const QString &text);
DebtChoice debtChoiceOf(const QString &text);

// The warehouse a query uses: the chosen one with the right to change it ("16"), else the
// user's default warehouse, also when that is empty.
QString effectiveWarehouse(const QString &chosen, bool mayChoose, const QString &defaultWarehouse);

// The select list of the declaration's fields.
QString selectList(const Declaration &d);
// The whole statement with its values; only the controls the window shows are applied.
Query buildQuery(const Declaration &d, const Choices &choices, const Dialect &dialect);

} // namespace reports
