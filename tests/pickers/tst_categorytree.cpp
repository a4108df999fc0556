/*
 * Checks the category tree that the goods editor and pickers share. A refresh builds one expanded
 * root with every category listed flat beneath it, sorted by code. Selection is reported through
 * categoryChanged with the selected code, which is empty for the root. A second refresh keeps the
 * selected code if it still exists and falls back to the root if it was deleted.
 */
#include "categorytree.h"
#include "pickertest.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QTest>

using namespace PickerTest;

// The category tree shared by the goods editor and the goods pickers.
class TstCategoryTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsRootAndCategoriesInCodeOrder();
    void refreshKeepsTheSelection_data();
    void refreshKeepsTheSelection();
};

void TstCategoryTree::buildsRootAndCategoriesInCodeOrder()
{
    TestEnv env;
    QVERIFY(env.ok());
    // The categories go in out of order ("02" before "01"), so the expected child order shows
    // sorting by code. "0101" lands between "01" and "02", as plain string order gives.
    QVERIFY(addCategory("02", "日用") && addCategory("01", "食品") && addCategory("0101", "饼干"));
    CategoryTree tree;
    QSignalSpy changed(&tree, &CategoryTree::categoryChanged);
    QVERIFY(tree.refresh());
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("商品类别"));
    QVERIFY(root->isExpanded());
    QStringList texts;
    for (int i = 0; i < root->childCount(); ++i)
        texts << root->child(i)->text(0);
    // Flat under the root: the hierarchy lies in the codes.
    QCOMPARE(texts, (QStringList { "01.食品", "0101.饼干", "02.日用" }));
    // The first refresh selects the root and emits one change carrying an empty code.
    QCOMPARE(tree.currentItem(), root);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QString());

    tree.setCurrentItem(root->child(2));
    QCOMPARE(tree.selectedCode(), QStringLiteral("02"));
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("02"));
    // An unknown code returns false and leaves "02" selected.
    QVERIFY(!tree.selectCode("99"));
    QCOMPARE(tree.selectedCode(), QStringLiteral("02"));
}

void TstCategoryTree::refreshKeepsTheSelection_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("after");
    QTest::newRow("kept") << "02" << false << "02";
    // This row deletes the selected category before the second refresh, so the selection falls
    // back to the root's empty code and the root ends with 2 children instead of 3.
    QTest::newRow("gone: back to the root") << "02" << true << "";
}

void TstCategoryTree::refreshKeepsTheSelection()
{
    QFETCH(QString, selected);
    QFETCH(bool, deleted);
    QFETCH(QString, after);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(addCategory("01", "食品") && addCategory("02", "日用"));
    CategoryTree tree;
    tree.refresh();
    QVERIFY(tree.selectCode(selected));
    if (deleted)
        QVERIFY(Db::exec("delete from BM_SPLB where BM=?", { selected }));
    QVERIFY(addCategory("03", "新类别"));
    QSignalSpy changed(&tree, &CategoryTree::categoryChanged);
    QVERIFY(tree.refresh());
    QCOMPARE(tree.selectedCode(), after);
    // The list behind the tree is read again even when the category stays.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tree.topLevelItem(0)->childCount(), deleted ? 2 : 3);
}

QTEST_MAIN(TstCategoryTree)
#include "tst_categorytree.moc"
