#pragma once

#include <QSqlDatabase>
#include <QString>

class EditorWindow;
struct EditorConfig;

// The simple code tables' editors, each an EditorWindow configured for its table. Each
// function makes a new, opened window (the menu keeps one per kind).
EditorWindow *createCategoryEditor(); // TBM_SPLB "商品类别", row by row
EditorWindow *createPackageNameEditor(); // TBM_TXLB "套系名称", row by row
EditorWindow *createWarehouseEditor(); // TBMCK "仓库资料", row by row
EditorWindow *createItemEditor(); // TBMXM "收支项目资料", batch
EditorWindow *createSupplierEditor(); // TBM_GHS "供货商信息", batch
EditorWindow *createEmployeeEditor(); // TBM_YG "员工资料", row by row
EditorWindow *createGiftEditor(); // TJFSP "积分兑换商品", row by row with the close question
// The gifts' list as the gift editor and the points exchange's gift picker edit it (row by row,
// no close question of its own).
EditorConfig giftListConfig();

namespace CodeTables {
// Copies each category's points rule into the goods whose category code is exactly that
// category's code (sub-categories' goods keep theirs). One statement, the same on both
// databases. false with the error.
bool pushCategoryPointsRules(QSqlDatabase db, QString *error);
// Stores a new password for an employee, hashed as the login checks it. "000" is refused.
bool setEmployeePassword(
    QSqlDatabase db, const QString &employeeCode, const QString &password, QString *error);
// The administrator's code, which the employee editor never lists or touches.
inline const QString administratorCode = QStringLiteral("000");
} // namespace CodeTables
