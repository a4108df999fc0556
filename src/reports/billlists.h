#pragma once

#include "reportdeclaration.h"

#include <QList>

// The bill lists: one header list per bill kind and one line list per goods or settlement
// bill, each a report declaration opened by its menu item.
namespace reports {

QList<Declaration> billHeaderLists();
QList<Declaration> billLineLists();

// The sales list's "*汇总*": the figures it multiplies and by how much.
QStringList salesScaledFields();
inline const QString salesScaleFactor = QStringLiteral("1.87");
inline const QString salesScaleMark = QStringLiteral("（数字已乘1.87）");

} // namespace reports
