#include "actions.h"
#include "billmodel.h"
#include "billwindow.h"
#include "checkoutwindow.h"
#include "database.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "quicknewgoodswindow.h"
#include "salesbillwindow.h"
#include "windowlayoutcheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

// The bills choose suppliers, customers and goods through the program's own pickers, not the
// stand-ins of the bill tests: each picker opens from its button or typed entry, the row the
// user double-clicks comes back into the bill, and Esc brings nothing back.

namespace {

template <class T> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

QStringList layoutProblems(QWidget *window)
{
    QStringList problems = WindowLayoutCheck::controlProblems(window)
        + WindowLayoutCheck::overlapProblems(window) + WindowLayoutCheck::cutTextProblems(window);
    for (QString &p : problems)
        p.prepend(window->objectName() + QStringLiteral(": "));
    return problems;
}

// The user at the modal dialogs: each dialog that shows takes the next step, a double-click
// on the row whose `field` (or goods code column) reads `value`, or Esc for an empty value.
// A dialog beyond the steps gets Esc and is noted.
class ModalScript : public QObject
{
public:
    struct Step
    {
        QString field;
        QString value;
        std::function<void(QWidget *)> act; // instead of a row: what the user does there
    };
    QList<Step> steps;
    QStringList shown; // object names of the dialogs, in order
    QStringList unexpected; // dialogs beyond the steps
    QStringList layout; // what a person sees cut or hidden in them

    ModalScript()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(); });
        m_timer.start();
    }
    void expect(const QString &field, const QString &value)
    {
        steps << Step { field, value, {} };
        shown.clear();
        unexpected.clear();
    }
    void expect(std::function<void(QWidget *)> act)
    {
        steps << Step { {}, {}, std::move(act) };
        shown.clear();
        unexpected.clear();
    }

private:
    void act()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        shown << dialog->objectName();
        layout << layoutProblems(dialog);
        if (steps.isEmpty()) {
            unexpected << dialog->objectName();
            QTest::keyClick(dialog, Qt::Key_Escape);
            if (dialog->isVisible())
                dialog->close();
            return;
        }
        const Step step = steps.takeFirst();
        if (step.act) {
            step.act(dialog);
            return;
        }
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        if (step.value.isEmpty() || !grid) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            if (dialog->isVisible())
                dialog->close();
            return;
        }
        QAbstractItemModel *rows = grid->dataSet();
        int column = -1;
        for (int c = 0; c < rows->columnCount(); ++c) {
            // A list of the program's queries names its fields; a plain one only its titles.
            if (DataSetInfo::fieldName(rows, c).compare(step.field, Qt::CaseInsensitive) == 0
                || rows->headerData(c, Qt::Horizontal).toString() == QStringLiteral("商品编码"))
                column = c;
        }
        for (int r = 0; column >= 0 && r < rows->rowCount(); ++r) {
            const QModelIndex index = rows->index(r, column);
            if (index.data(Qt::EditRole).toString() == step.value) {
                grid->setCurrentIndex(index);
                Q_EMIT grid->doubleClicked(index);
                break;
            }
        }
        if (dialog->isVisible()) { // the row was not there: leave without a choice
            qWarning("%s: no row with %s = %s", qPrintable(dialog->objectName()),
                qPrintable(step.field), qPrintable(step.value));
            dialog->close();
        }
    }
    QTimer m_timer;
};

} // namespace

class tst_BillPickers : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    template <class T> T *open(const char *item)
    {
        return openFromMenu<T>(form.get(), QString::fromLatin1(item));
    }
    void typeEntry(BillWindow *w, const QString &text)
    {
        auto *entry = child<QLineEdit>(w, "TXMXZ");
        entry->setText(text);
        QTest::keyClick(entry, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void init()
    {
        QVERIFY(startMainWindow(env, form));
        form->setGeometry(QRect(0, 0, 1024, 768));
        form->show();
        ProgramWindows::createLongLivedWindows();
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('01', '饮料')")));
        for (const auto &g : { std::pair { "A01", "可乐" }, std::pair { "A011", "可乐大瓶" } })
            QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LB, JP, JJ, LSJ) values "
                                            "(?, ?, '01', 'kl', 2, 3)"),
                { QString::fromLatin1(g.first), QString::fromUtf8(g.second) }));
        QVERIFY(
            Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('002', '饮料批发部')")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM) values ('1001', "
                                        "'王芳', '001')")));
        QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, "
                                        "CBJJ, JCSL) values ('001', 'A011', ' ', 5, 10, 2, 0)")));
    }
    void cleanup()
    {
        stopMainWindow(env, form);
    }

    void purchaseReceipt()
    {
        auto *w = open<BillWindow>("CD_RKD");
        QVERIFY(w);
        ModalScript user;

        // The supplier picker: Esc keeps the supplier, a double-click takes the row.
        user.expect(QStringLiteral("BM"), QString());
        child<QAbstractButton>(w, "khxz")->click();
        QCOMPARE(user.shown, QStringList { QStringLiteral("Txzghs") });
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("001"));
        user.expect(QStringLiteral("BM"), QStringLiteral("002"));
        child<QAbstractButton>(w, "khxz")->click();
        QCOMPARE(user.shown, QStringList { QStringLiteral("Txzghs") });
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("002"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("饮料批发部"));

        // Two goods match "a01": the chooser of matches.
        user.expect(QStringLiteral("BM"), QStringLiteral("A011"));
        typeEntry(w, QStringLiteral("a01"));
        QCOMPARE(user.shown, QStringList { QStringLiteral("TFormShowSP") });
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("A011"));

        // "选择商品": the goods picker fills a new line with the goods chosen there.
        user.expect(QStringLiteral("BM"), QStringLiteral("A01"));
        child<QAbstractButton>(w, "BitBtn1")->click();
        QCoreApplication::processEvents();
        QCOMPARE(user.shown.value(0), QStringLiteral("TFormChoiceSP"));
        // A01 chosen in the picker is not asked about again beside A011.
        QCOMPARE(user.shown.size(), 1);
        QVERIFY(user.unexpected.isEmpty());
        QCOMPARE(w->bill()->line(w->bill()->lineCount() - 1, QStringLiteral("SPBM")).toString(),
            QStringLiteral("A01"));
        QCOMPARE(w->bill()->line(w->bill()->lineCount() - 1, QStringLiteral("SPMC")).toString(),
            QStringLiteral("可乐"));
        QVERIFY(w->saveClicked());
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_MX")).toInt(), 2);
        QVERIFY2(user.layout.isEmpty(), qPrintable(user.layout.join(u'\n')));
    }

    void salesBill()
    {
        auto *w = open<SalesBillWindow>("CD_XSD");
        QVERIFY(w);
        ModalScript user;

        user.expect(QStringLiteral("BM"), QStringLiteral("1001"));
        child<QAbstractButton>(w, "khxz")->click();
        QCOMPARE(user.shown, QStringList { QStringLiteral("Txzkh") });
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("1001"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("王芳"));

        // The sales bill picks from the warehouse's stock rows.
        user.expect(QStringLiteral("BM"), QStringLiteral("A011"));
        child<QAbstractButton>(w, "BitBtn1")->click();
        QCoreApplication::processEvents();
        QCOMPARE(user.shown, QStringList { QStringLiteral("TFormChoiceKcSP") });
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("A011"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("3"));
        QVERIFY2(user.layout.isEmpty(), qPrintable(user.layout.join(u'\n')));

        // The checkout over the bill, readable at 1024x768.
        child<QAbstractButton>(w, "BitBtn2")->click();
        CheckoutWindow *checkout = w->checkoutWindow();
        QVERIFY(checkout);
        QVERIFY(checkout->isVisible());
        QCoreApplication::processEvents();
        const QStringList problems = layoutProblems(checkout);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        checkout->close();
    }

    // "断网重连" opens the connection anew; the long-lived pickers read through the new one.
    void pickersAfterReconnect()
    {
        auto *w = open<BillWindow>("CD_RKD");
        QVERIFY(w);
        ModalScript user;
        user.expect(QStringLiteral("BM"), QStringLiteral("002"));
        child<QAbstractButton>(w, "khxz")->click();
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("002"));
        // The changed bill asks before the reconnection closes it.
        env->prompt().answers << Prompt::Answer::Yes;
        QVERIFY(Actions::clickItem(QStringLiteral("CD_DWCL"), form.get()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(env->prompt().messages.size(), 1);
        QVERIFY(env->prompt().messages.first().question);
        QVERIFY(!Actions::openWindow(QStringLiteral("CD_RKD")));
        QVERIFY(
            Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('003', '粮油批发部')")));
        w = open<BillWindow>("CD_RKD");
        QVERIFY(w);
        user.expect(QStringLiteral("BM"), QStringLiteral("003"));
        child<QAbstractButton>(w, "khxz")->click();
        QCOMPARE(user.shown, QStringList { QStringLiteral("Txzghs") });
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("003"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("粮油批发部"));
    }

    // "快速添加新商品" on each goods bill: the new goods are written and come straight back as
    // a line of the bill that asked, with the quantity typed there.
    void quickNewGoods_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("purchase receipt") << QStringLiteral("CD_RKD");
        QTest::newRow("sales bill") << QStringLiteral("CD_XSD");
    }
    void quickNewGoods()
    {
        QFETCH(QString, item);
        auto *w = open<BillWindow>(item.toLatin1().constData());
        QVERIFY(w);
        ModalScript user;
        child<QAbstractButton>(w, "SpeedButton7")->click();
        QCoreApplication::processEvents();
        QVERIFY2(user.unexpected.isEmpty(), qPrintable(user.unexpected.join(u',')));
        QuickNewGoodsWindow *quick = QuickNewGoodsWindow::current();
        QVERIFY(quick);
        QVERIFY(quick->isVisible());
        auto *category = child<QComboBox>(quick, "TJ_LB");
        QVERIFY(category && category->count() >= 1);
        category->setCurrentIndex(category->findText(QStringLiteral("饮料"), Qt::MatchContains));
        QVERIFY(category->currentIndex() >= 0);
        Q_EMIT category->activated(category->currentIndex()); // as the user's choice
        child<QLineEdit>(quick, "TJ_BM")->setText(QStringLiteral("A012"));
        child<QLineEdit>(quick, "TJ_MC")->setText(QStringLiteral("雪碧"));
        child<QLineEdit>(quick, "TJ_JJ")->setText(QStringLiteral("2"));
        child<QLineEdit>(quick, "TJ_LSJ")->setText(QStringLiteral("3"));
        child<QLineEdit>(quick, "TJ_SL")->setText(QStringLiteral("4"));
        QVERIFY2(quick->addGoods(), qPrintable(env->prompt().lastText()));
        QCoreApplication::processEvents();
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_SP where BM = 'A012'")).toString(),
            QStringLiteral("雪碧"));
        QVERIFY(w->bill()->lineCount() >= 1);
        const int last = w->bill()->lineCount() - 1;
        QCOMPARE(w->bill()->line(last, QStringLiteral("SPBM")).toString(), QStringLiteral("A012"));
        QCOMPARE(
            w->bill()->lineDecimal(last, QStringLiteral("SL")).toString(), QStringLiteral("4"));
        QVERIFY2(user.shown.isEmpty(), qPrintable(user.shown.join(u',')));
    }

    // "添加新客户" on the sales bill: the new member is written and becomes the bill's customer.
    void addMemberFromTheSalesBill()
    {
        auto *w = open<SalesBillWindow>("CD_XSD");
        QVERIFY(w);
        ModalScript user;
        user.expect([](QWidget *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("Edit_BM"))
                ->setText(QStringLiteral("1002"));
            dialog->findChild<QLineEdit *>(QStringLiteral("Edit_MC"))
                ->setText(QStringLiteral("李明"));
            dialog->findChild<QAbstractButton *>(QStringLiteral("BitBtn1"))->click();
            if (dialog->isVisible())
                dialog->close();
        });
        child<QAbstractButton>(w, "TTJKH")->click();
        QCoreApplication::processEvents();
        QCOMPARE(user.shown, QStringList { QStringLiteral("TTJKH") });
        QVERIFY2(user.layout.isEmpty(), qPrintable(user.layout.join(u'\n')));
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH where BM = '1002'")).toString(),
            QStringLiteral("李明"));
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("1002"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("李明"));
    }

    // The quick window as the user sees it first, at 1024x768.
    void quickNewGoodsLayout()
    {
        auto *w = open<BillWindow>("CD_RKD");
        QVERIFY(w);
        child<QAbstractButton>(w, "SpeedButton7")->click();
        QCoreApplication::processEvents();
        QuickNewGoodsWindow *quick = QuickNewGoodsWindow::current();
        QVERIFY(quick && quick->isVisible());
        const QStringList problems = layoutProblems(quick);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

QTEST_MAIN(tst_BillPickers)
#include "tst_billpickers.moc"
