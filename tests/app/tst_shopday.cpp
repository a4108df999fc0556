#include "actions.h"
#include "billmodel.h"
#include "billwindow.h"
#include "checkoutwindow.h"
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "editorwindow.h"
#include "goodseditorwindow.h"
#include "mainwindowfixture.h"
#include "modalwatcher.h"
#include "money.h"
#include "programwindows.h"
#include "salesbillwindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// One day of a shop through the main menu and the windows only: a category, goods and a
// supplier are set up in their editors, the goods come in on a purchase receipt that is audited,
// taken back and audited again, some are sold over the counter, one comes back from a customer
// and one goes back to the supplier, and the rest are counted. After each step the stock row
// and the accounts hold what the shop expects.

namespace {

QString num(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : Decimal::fromVariant(v).toString();
}

// Quantity, amount and average cost of the goods' stock row in the main warehouse.
QString stockRow(const QString &goods)
{
    QSqlQuery q = Db::query(QStringLiteral("select KCSL, KCJE, CBJJ from KC_KCDTB where "
                                           "CKBM = '001' and SPBM = ? and SCPH = ' '"),
        { goods });
    if (!q.next())
        return QStringLiteral("none");
    return num(q.value(0)) + QLatin1Char(' ') + num(q.value(1)) + QLatin1Char(' ')
        + num(q.value(2));
}

// Purchases and debt of a supplier.
QString supplierAccount(const QString &code)
{
    QSqlQuery q = Db::query(QStringLiteral("select LJJE, ZHQK from BM_GHS where BM = ?"), { code });
    if (!q.next())
        return QStringLiteral("none");
    return num(q.value(0)) + QLatin1Char(' ') + num(q.value(1));
}

template <class T> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// What the grid's cell editor does when a value is typed into a cell and the cell is left.
bool typeCell(EditorWindow *w, int modelRow, const QString &field, const QVariant &value)
{
    const int column = w->model()->fieldIndex(field);
    const QModelIndex i = w->grid()->dataSet()->mapFromSource(w->model()->index(modelRow, column));
    if (!i.isValid())
        return false;
    w->grid()->setCurrentIndex(i);
    return w->grid()->dataSet()->setData(i, value, Qt::EditRole);
}

bool typeLine(BillWindow *w, int row, const QString &field, const QVariant &value)
{
    BillLinesModel *lines = w->bill()->lines();
    return lines->setData(lines->index(row, lines->fieldIndex(field)), value, Qt::EditRole);
}

void typeEntry(BillWindow *w, const QString &text)
{
    auto *entry = child<QLineEdit>(w, "TXMXZ");
    QVERIFY(entry);
    entry->setText(text);
    QTest::keyClick(entry, Qt::Key_Return);
}

} // namespace

class tst_ShopDay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    ModalWatcher *watcher = nullptr;

    template <class T> T *open(const char *item)
    {
        return openFromMenu<T>(form.get(), QString::fromLatin1(item));
    }
    void click(QWidget *w, const char *name)
    {
        auto *b = child<QAbstractButton>(w, name);
        QVERIFY2(b && b->isEnabled(), name);
        b->click();
        QCoreApplication::processEvents();
    }
    QString lastMessage() const { return env->prompt().lastText(); }

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void init() { watcher = new ModalWatcher; }
    void cleanup()
    {
        const QStringList modals = watcher ? watcher->seen : QStringList();
        delete watcher;
        watcher = nullptr;
        stopMainWindow(env, form);
        QVERIFY2(
            modals.isEmpty(), qPrintable(QStringLiteral("modal dialogs: ") + modals.join(u',')));
    }

    void oneDay_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void oneDay()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        form->setGeometry(QRect(0, 0, 1024, 768));
        form->show();
        ScriptedPrompt &prompt = env->prompt();

        // A category in the category editor; its row is written when the editor closes.
        {
            auto *categories = open<EditorWindow>("CD_SPLB");
            QVERIFY(categories);
            click(categories, "nbInsert");
            const int row = categories->currentRow();
            QVERIFY(row >= 0);
            QVERIFY(typeCell(categories, row, QStringLiteral("BM"), QStringLiteral("01")));
            QVERIFY(typeCell(categories, row, QStringLiteral("MC"), QStringLiteral("饮料")));
            QPointer<EditorWindow> gone = categories;
            click(categories, "SpeedButton5");
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!gone || !gone->isVisible());
            QCOMPARE(
                Db::scalar(QStringLiteral("select MC from BM_SPLB where BM = '01'")).toString(),
                QStringLiteral("饮料"));
        }

        // Goods in the goods editor: the category is chosen in the tree, the code proposed.
        QString goods;
        {
            auto *editor = open<GoodsEditorWindow>("CD_SP");
            QVERIFY(editor);
            QVERIFY(editor->selectCategory(QStringLiteral("01")));
            click(editor, "nbInsert");
            const int row = editor->currentRow();
            QVERIFY2(row >= 0, qPrintable(lastMessage()));
            goods = editor->model()->value(row, QStringLiteral("BM")).toString();
            QCOMPARE(goods, QStringLiteral("010001"));
            QVERIFY(typeCell(editor, row, QStringLiteral("MC"), QStringLiteral("可乐")));
            QVERIFY(typeCell(editor, row, QStringLiteral("JJ"), 2.5));
            QVERIFY(typeCell(editor, row, QStringLiteral("LSJ"), 3.5));
            click(editor, "SpeedButton1");
            QCOMPARE(lastMessage(), EditorWindow::savedMessage());
            // The initials for look-ups come from "简拼".
            prompt.answers << Prompt::Answer::Yes;
            click(editor, "SpeedButton2");
            QSqlQuery q = Db::query(
                QStringLiteral("select LB, MC, JP, JJ, LSJ from BM_SP where BM = ?"), { goods });
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("01"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("可乐"));
            QCOMPARE(q.value(2).toString().toLower(), QStringLiteral("kl"));
            QCOMPARE(num(q.value(3)), QStringLiteral("2.5"));
            QCOMPARE(num(q.value(4)), QStringLiteral("3.5"));
            editor->close();
        }

        // A supplier in the supplier editor.
        {
            auto *suppliers = open<EditorWindow>("CD_GHS");
            QVERIFY(suppliers);
            click(suppliers, "nbInsert");
            const int row = suppliers->currentRow();
            QVERIFY(row >= 0);
            QVERIFY(typeCell(suppliers, row, QStringLiteral("BM"), QStringLiteral("002")));
            QVERIFY(typeCell(suppliers, row, QStringLiteral("MC"), QStringLiteral("饮料批发部")));
            click(suppliers, "SpeedButton1");
            QCOMPARE(lastMessage(), EditorWindow::savedMessage());
            QCOMPARE(supplierAccount(QStringLiteral("002")), QStringLiteral("0 0"));
            suppliers->close();
        }

        // The goods come in: 10 at 2.5 from the new supplier, nothing paid yet.
        auto *receipt = open<BillWindow>("CD_RKD");
        QVERIFY(receipt);
        QCOMPARE(receipt->objectName(), QStringLiteral("Trkd"));
        {
            // Active, so that leaving a field runs its check as under the user's hands (the
            // test platform leaves the hidden progress window active).
            QApplication::setActiveWindow(form.get());
            auto *supplier = child<QLineEdit>(receipt, "KHBM");
            supplier->setFocus();
            supplier->setText(QStringLiteral("002"));
            QTest::keyClick(supplier, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(child<QLineEdit>(receipt, "KHMC")->text(), QStringLiteral("饮料批发部"));
        }
        typeEntry(receipt, goods);
        QCOMPARE(receipt->bill()->lineCount(), 1);
        QCOMPARE(
            receipt->bill()->line(0, QStringLiteral("SPMC")).toString(), QStringLiteral("可乐"));
        QVERIFY(typeLine(receipt, 0, QStringLiteral("SL"), 10));
        receipt->bill()->postLine();
        QCOMPARE(
            receipt->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("25"));
        QCOMPARE(child<QLineEdit>(receipt, "YS")->text(), QStringLiteral("25.00"));
        const QString receiptId = receipt->bill()->id();

        click(receipt, "BitBtn_sh");
        QCOMPARE(lastMessage(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(goods), QStringLiteral("10 25 2.5"));
        QCOMPARE(supplierAccount(QStringLiteral("002")), QStringLiteral("25 25"));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from RKD_ZB where ID = ?"), { receiptId })
                     .toString(),
            QStringLiteral("T"));

        // Taken back: stock and account as before.
        click(receipt, "BitBtn_fsh");
        QCOMPARE(lastMessage(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockRow(goods).section(QLatin1Char(' '), 0, 1), QStringLiteral("0 0"));
        QCOMPARE(supplierAccount(QStringLiteral("002")), QStringLiteral("0 0"));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from RKD_ZB where ID = ?"), { receiptId })
                     .toString(),
            QStringLiteral("F"));

        // Audited again for the rest of the day.
        click(receipt, "BitBtn_sh");
        QCOMPARE(lastMessage(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(goods), QStringLiteral("10 25 2.5"));
        receipt->close();

        // Over the counter: 3 to the walk-in customer, paid in cash.
        auto *sale = open<SalesBillWindow>("CD_XSD");
        QVERIFY(sale);
        QCOMPARE(child<QLineEdit>(sale, "KHBM")->text(), QStringLiteral("999"));
        typeEntry(sale, goods);
        QCOMPARE(sale->bill()->lineCount(), 1);
        QVERIFY(typeLine(sale, 0, QStringLiteral("SL"), 3));
        sale->bill()->postLine();
        QCOMPARE(
            sale->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("10.5"));
        const QString saleId = sale->bill()->id();
        click(sale, "BitBtn2");
        CheckoutWindow *checkout = sale->checkoutWindow();
        QVERIFY(checkout);
        QCOMPARE(checkout->due().toString(), QStringLiteral("10.5"));
        checkout->selectKind(CheckoutWindow::Kind::Cash);
        child<QLineEdit>(checkout, "Edit1")->setText(QStringLiteral("20"));
        QVERIFY(checkout->confirm());
        QCoreApplication::processEvents();
        QSqlQuery paid = Db::query(
            QStringLiteral("select SH, ZJE, SS, ZL from XSD_ZB where ID = ?"), { saleId });
        QVERIFY(paid.next());
        QCOMPARE(paid.value(0).toString(), QStringLiteral("T"));
        QCOMPARE(num(paid.value(1)), QStringLiteral("10.5"));
        QCOMPARE(num(paid.value(2)), QStringLiteral("20"));
        QCOMPARE(num(paid.value(3)), QStringLiteral("9.5"));
        QCOMPARE(stockRow(goods), QStringLiteral("7 17.5 2.5"));
        if (auto *s
            = qobject_cast<SalesBillWindow *>(Actions::openWindow(QStringLiteral("CD_XSD"))))
            s->close();

        // A customer brings one back; it goes into stock at its purchase price.
        auto *takeBack = open<BillWindow>("CD_XTD");
        QVERIFY(takeBack);
        QCOMPARE(child<QLineEdit>(takeBack, "KHBM")->text(), QStringLiteral("999"));
        typeEntry(takeBack, goods);
        QCOMPARE(takeBack->bill()->lineCount(), 1);
        click(takeBack, "BitBtn_sh");
        QCOMPARE(lastMessage(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(goods), QStringLiteral("8 20 2.5"));
        takeBack->close();

        // One bottle goes back to the supplier at the average cost, nothing received for it.
        auto *giveBack = open<BillWindow>("CD_THD");
        QVERIFY(giveBack);
        {
            QApplication::setActiveWindow(form.get());
            auto *supplier = child<QLineEdit>(giveBack, "KHBM");
            supplier->setFocus();
            supplier->setText(QStringLiteral("002"));
            QTest::keyClick(supplier, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(child<QLineEdit>(giveBack, "KHMC")->text(), QStringLiteral("饮料批发部"));
        }
        typeEntry(giveBack, goods);
        QCOMPARE(giveBack->bill()->lineCount(), 1);
        QCOMPARE(giveBack->bill()->lineDecimal(0, QStringLiteral("DJ")).toString(),
            QStringLiteral("2.5"));
        click(giveBack, "BitBtn_sh");
        QCOMPARE(lastMessage(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(goods), QStringLiteral("7 17.5 2.5"));
        QCOMPARE(supplierAccount(QStringLiteral("002")), QStringLiteral("22.5 22.5"));
        giveBack->close();

        // The evening count finds 6: one lost at the average cost.
        auto *count = open<BillWindow>("CD_PDD");
        QVERIFY(count);
        click(count, "BitBtn2");
        QCOMPARE(count->bill()->lineCount(), 1);
        QCOMPARE(count->bill()->line(0, QStringLiteral("SPBM")).toString(), goods);
        QCOMPARE(
            count->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("7"));
        QVERIFY(typeLine(count, 0, QStringLiteral("XSL"), 6));
        count->bill()->postLine();
        QCOMPARE(
            count->bill()->lineDecimal(0, QStringLiteral("YKSL")).toString(), QStringLiteral("-1"));
        QCOMPARE(count->bill()->lineDecimal(0, QStringLiteral("YKJE")).toString(),
            QStringLiteral("-2.5"));
        click(count, "BitBtn_sh");
        QCOMPARE(lastMessage(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(goods), QStringLiteral("6 15 2.5"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 1);
        count->close();

        // The day closes with every window gone and the main window still there.
        QVERIFY(form->isVisible());
    }

    // Closing at the end of the day on a fresh install, with a backup: the copies land in the
    // program's backup folder, and from the second evening on nothing but the question is shown.
    void closingWithBackups()
    {
        // The backups show the progress window modally while they copy.
        delete watcher;
        watcher = nullptr;
        QVERIFY(startMainWindow(env, form));
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(21, 0))); // a Monday
        form->show();
        for (int evening = 0; evening < 2; ++evening) {
            env->prompt().messages.clear();
            env->prompt().answers << Prompt::Answer::Yes;
            QVERIFY(form->close());
            QVERIFY(QFileInfo::exists(env->home() + QStringLiteral("/backup/20261214.bak")));
            QVERIFY(QFileInfo::exists(env->home() + QStringLiteral("/backup/星期一.bak")));
            if (evening > 0)
                QVERIFY2(env->prompt().messages.size() == 1, qPrintable(env->prompt().lastText()));
            form->show();
        }
    }

    // Closing the program with a supplier typed but not saved: the editor's own question comes
    // after the program's; Cancel there keeps everything open, Yes saves and leaves.
    void closingWithUnsavedWork()
    {
        delete watcher; // the exit copies show the progress window modally
        watcher = nullptr;
        QVERIFY(startMainWindow(env, form));
        form->show();
        auto *suppliers = open<EditorWindow>("CD_GHS");
        QVERIFY(suppliers);
        click(suppliers, "nbInsert");
        const int row = suppliers->currentRow();
        QVERIFY(typeCell(suppliers, row, QStringLiteral("BM"), QStringLiteral("002")));
        QVERIFY(typeCell(suppliers, row, QStringLiteral("MC"), QStringLiteral("饮料批发部")));
        QVERIFY(suppliers->isUnsaved());
        ScriptedPrompt &prompt = env->prompt();

        prompt.answers << Prompt::Answer::No << Prompt::Answer::Cancel;
        QVERIFY(!form->close());
        QCOMPARE(prompt.messages.size(), 2);
        QCOMPARE(prompt.messages.at(1).text, EditorWindow::closeQuestion());
        QVERIFY(form->isVisible());
        QCOMPARE(Actions::openWindow(QStringLiteral("CD_GHS")), suppliers);
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_GHS where BM = '002'")).toInt(), 0);

        prompt.answers << Prompt::Answer::No << Prompt::Answer::Yes;
        QVERIFY(form->close());
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_GHS where BM = '002'")).toString(),
            QStringLiteral("饮料批发部"));
    }
};

QTEST_MAIN(tst_ShopDay)
#include "tst_shopday.moc"
