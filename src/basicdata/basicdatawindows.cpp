/*
 * Maps each master-data menu key to a factory for its editor window through
 * Actions::registerWindow. Most factories come from the code-table editors; the goods editor and
 * package contents window are constructed directly.
 */
#include "basicdatawindows.h"

#include "actions.h"
#include "codetableeditors.h"
#include "editorwindow.h"
#include "goodseditorwindow.h"
#include "leveleditor.h"
#include "membereditor.h"
#include "packagecontentswindow.h"

// One line per menu item: the item and the window it opens.
void registerBasicDataWindows()
{
    // Wrapping each factory in a lambda keeps window construction out of registration: no window
    // exists until the lambda is called.
    Actions::registerWindow(QStringLiteral("CD_SPLB"), [] { return createCategoryEditor(); });
    Actions::registerWindow(QStringLiteral("CD_TX"), [] { return createPackageNameEditor(); });
    Actions::registerWindow(QStringLiteral("N5"), [] { return createWarehouseEditor(); });
    Actions::registerWindow(QStringLiteral("CD_SZXM"), [] { return createItemEditor(); });
    Actions::registerWindow(QStringLiteral("CD_GHS"), [] { return createSupplierEditor(); });
    Actions::registerWindow(QStringLiteral("CD_YG"), [] { return createEmployeeEditor(); });
    Actions::registerWindow(QStringLiteral("CD_JFSP"), [] { return createGiftEditor(); });
    Actions::registerWindow(QStringLiteral("CD_SP"), [] { return new GoodsEditorWindow; });
    Actions::registerWindow(QStringLiteral("CD_KHJB"), [] { return createLevelEditor(); });
    Actions::registerWindow(QStringLiteral("CD_KH"), [] { return createMemberEditor(); });
    Actions::registerWindow(QStringLiteral("CD_TXMX"), [] { return new PackageContentsWindow; });
}
