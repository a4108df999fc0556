/*
 * Exercises the customer and supplier pickers through their modal windows. Each test first queues
 * a whenModal action that inspects or drives the dialog, then calls pickCustomer or pickSupplier,
 * which opens it and returns an optional choice. fieldsFor then maps a choice through the caller
 * rule for its tag into field=text pairs. Session settings made before a pick decide which members
 * are listed: MembersPerWarehouse, DefaultWarehouse and the warehouse passed in. The filter text
 * passed in pre-fills the box.
 */
#include "companywindow.h"
#include "customersupplierpickers.h"
#include "datagrid.h"
#include "mainwindowfixture.h"
#include "pickertest.h"
#include "programwindows.h"
#include "session.h"
#include "testenv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace PickerTest;
using namespace CustomerSupplierPickers;

// The customer and supplier pickers: the caller tables (which fields of which caller receive
// what), the lists they show (members per warehouse, the filter box), what Esc, the exit
// button and an unknown tag hand back, and the company window's "..." buttons.
class TstCustomerSupplierPickers : public QObject
{
    Q_OBJECT

private:
    // Writes one BM_KH row, with the points value going into both SYJF and ZJF and JP left empty.
    static bool addMember(const QString &code, const QString &name, const QString &warehouse,
        double storedValue, double points, const QString &phone = {})
    {
        return Db::exec(QStringLiteral("insert into BM_KH (BM,MC,CKBM,ZHYE,SYJF,ZJF,DH,JP) "
                                       "values (?,?,?,?,?,?,?,?)"),
            { code, name, warehouse, storedValue, points, points, phone, QString() });
    }
    // M01 and M03 sit in warehouse "001" and M02 in "002". Only M01 has a stored value (12.5) and
    // points (30), so the hand-back rows can tell ZHYE from SYJF. Only M03 has a phone number.
    static bool fillMembers()
    {
        return addMember("M01", "张三", "001", 12.5, 30) && addMember("M02", "张四", "002", 0, 5)
            && addMember("M03", "李五", "001", 0, 0, "13800001111");
    }
    // Reads the shown list's BM column in row order, after fetching every row.
    static QStringList listedCodes(QDialog *dialog)
    {
        return rowsOf(dialog->findChild<DataGrid *>("DBGridEh1")->dataSet(), { "BM" });
    }
    // Picks the row of `code` in the picker now shown.
    static void pickCode(const QString &code)
    {
        // Must be queued before the pick call, because whenModal only polls for the dialog that
        // the call then opens. Return on the current row makes the pick.
        whenModal([code](QDialog *dialog) {
            auto *grid = dialog->findChild<DataGrid *>("DBGridEh1");
            const int row = int(listedCodes(dialog).indexOf(code));
            QVERIFY2(row >= 0, qPrintable(code));
            grid->setCurrentIndex(grid->dataSet()->index(row, 0));
            QTest::keyClick(grid, Qt::Key_Return);
        });
    }

private Q_SLOTS:
    void initTestCase() { ProgramWindows::install(); }

    void longLivedPickersMadeAtStartUp();

    void callerTags_data();
    void callerTags();
    void membersPerWarehouse_data();
    void membersPerWarehouse();
    void prefilledFilter();
    void filterFields_data();
    void filterFields();
    void nothingHandedBack_data();
    void nothingHandedBack();
    void listIsReadAtEveryShow();
    void companyWindowButtons();
};

// findPicker scans the application's top-level widgets by objectName and returns null when none
// matches.
void TstCustomerSupplierPickers::longLivedPickersMadeAtStartUp()
{
    const auto findPicker = [](const char *name) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name))
                return w;
        }
        return nullptr;
    };
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    QVERIFY(startMainWindow(env, form));
    // Starting the main window alone makes none of the three pickers; createLongLivedWindows makes
    // all three, and they start hidden.
    QVERIFY(!findPicker("Txzkh") && !findPicker("Txzghs") && !findPicker("TXZSP"));
    ProgramWindows::createLongLivedWindows();
    QWidget *customer = findPicker("Txzkh");
    QVERIFY(customer && findPicker("Txzghs") && findPicker("TXZSP"));
    QVERIFY(!customer->isVisible());

    // The same window serves every caller; the list shows the grid's fields only.
    whenModal([customer](QDialog *dialog) {
        QCOMPARE(dialog, customer);
        auto *grid = dialog->findChild<DataGrid *>("DBGridEh1");
        // QQ is a column of the data set but kept hidden, while MC is shown.
        QVERIFY(grid->columnOf(QStringLiteral("QQ")) >= 0);
        QVERIFY(grid->isColumnHidden(grid->columnOf(QStringLiteral("QQ"))));
        QVERIFY(!grid->isColumnHidden(grid->columnOf(QStringLiteral("MC"))));
        dialog->reject();
    });
    // A pick with no parent opens that same long-lived window, and rejecting it hides it again
    // rather than destroying it.
    pickCustomer(nullptr, "TXSD");
    QVERIFY(!customer->isVisible());
}

// window is the name of the caller rule's window, empty when the tag has no rule. written is the
// list of field=text pairs handed back, in the rule's order.
void TstCustomerSupplierPickers::callerTags_data()
{
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("customer: sales bill") << false << "TXSD"
                                          << "Txsd" << QStringList { "KHBM=M01", "KHMC=张三" };
    QTest::newRow("customer: sales return") << false << "TXTD"
                                            << "Txtd" << QStringList { "KHBM=M01", "KHMC=张三" };
    QTest::newRow("customer: receipt gets the stored value")
        << false << "TSKD"
        << "Tskd" << QStringList { "ReceiptCustomerChosen=T", "KHBM=M01", "KHMC=张三", "TYE=12.5" };
    QTest::newRow("customer: top-up gets stored value and points")
        << false << "TCZD"
        << "TCZD" << QStringList { "KHBM=M01", "KHMC=张三", "TYE=12.5", "TSYJF=30" };
    QTest::newRow("customer: points exchange, TYE gets the points")
        << false << "TDXD"
        << "TDXJFD" << QStringList { "KHBM=M01", "KHMC=张三", "TYE=30" };
    QTest::newRow("customer: add-member referrer")
        << false << "TTJKH"
        << "TTJKH" << QStringList { "KHBM=M01", "KHMC=张三" };
    QTest::newRow("customer: company default customer")
        << false << "TGSXX"
        << "BM_GSXX" << QStringList { "MR_KH=M01", "KHMC=张三" };
    QTest::newRow("customer: unknown tag writes nothing") << false << "TRKD"
                                                          << "" << QStringList {};
    // A lower-case "txsd" finds no rule, so tags are matched case-sensitively.
    QTest::newRow("customer: tags compare exactly") << false << "txsd"
                                                    << "" << QStringList {};
    QTest::newRow("supplier: purchase receipt (TXSD)")
        << true << "TXSD"
        << "Trkd" << QStringList { "KHBM=G01", "KHMC=粮油公司" };
    QTest::newRow("supplier: purchase return")
        << true << "Tthd"
        << "Tthd" << QStringList { "KHBM=G01", "KHMC=粮油公司" };
    QTest::newRow("supplier: payment")
        << true << "TFKD"
        << "Tfkd" << QStringList { "PaymentSupplierChosen=T", "KHBM=G01", "KHMC=粮油公司" };
    QTest::newRow("supplier: company default supplier, not the receipt's fields")
        << true << "TGSXX"
        << "BM_GSXX" << QStringList { "MR_GHS=G01", "GHSMC=粮油公司" };
    QTest::newRow("supplier: unknown tag writes nothing") << true << "TXTD"
                                                          << "" << QStringList {};
}

void TstCustomerSupplierPickers::callerTags()
{
    QFETCH(bool, supplier);
    QFETCH(QString, tag);
    QFETCH(QString, window);
    QFETCH(QStringList, written);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillMembers());
    QVERIFY(Db::exec("insert into BM_GHS (BM,MC) values ('G01','粮油公司')"));
    // For an unknown tag the rule is null, so the window compares against an empty string.
    const CallerRule *rule = supplier ? supplierCaller(tag) : customerCaller(tag);
    QCOMPARE(rule ? rule->window : QString(), window);

    // The row is picked even for unknown tags, so an empty result there shows the picker itself
    // handed back nothing.
    pickCode(supplier ? "G01" : "M01");
    const auto choice = supplier ? pickSupplier(nullptr, tag) : pickCustomer(nullptr, tag);
    // A choice exists exactly when the row expects written fields, since every unknown-tag row has
    // an empty list.
    QCOMPARE(bool(choice), !written.isEmpty());
    QStringList got;
    if (choice) {
        for (const FieldValue &f : fieldsFor(rule, *choice))
            got << f.field + "=" + f.text;
    }
    QCOMPARE(got, written);
}

void TstCustomerSupplierPickers::membersPerWarehouse_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QStringList>("codes");
    // Each scenario runs on both SQLite and Postgres. addRow puts the backend name in front, as in
    // "sqlite: per warehouse: …".
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s: per warehouse: the bill's warehouse and 999", db)
            << backend << "T"
            << "002" << QStringList { "999", "M02" };
        QTest::addRow("%s: per warehouse, none named: the user's default warehouse", db)
            << backend << "T"
            << "" << QStringList { "999", "M01", "M03" };
        QTest::addRow("%s: not per warehouse: every customer with 999", db)
            << backend << "F"
            << "002" << QStringList { "999", "M01", "M02", "M03" };
    }
}

void TstCustomerSupplierPickers::membersPerWarehouse()
{
    QFETCH(int, backend);
    QFETCH(QString, flag);
    QFETCH(QString, warehouse);
    QFETCH(QStringList, codes);
    // The row is skipped when that backend is not available to the test environment.
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Backend(backend));
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(fillMembers());
    currentSession->MembersPerWarehouse = flag;
    currentSession->DefaultWarehouse = "001";
    // The previous caller's warehouse does not carry over to a caller that names none.
    whenModal([](QDialog *dialog) { dialog->reject(); });
    // This first pick names "002" and is rejected. The second pick below then shows whether a call
    // with an empty warehouse falls back to the default or reuses "002".
    pickCustomer(nullptr, "TXSD", "002");

    QStringList listed;
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("Txzkh"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("客户选择"));
        listed = listedCodes(dialog);
        dialog->reject();
    });
    pickCustomer(nullptr, "TXSD", warehouse);
    QCOMPARE(listed, codes);
}

void TstCustomerSupplierPickers::prefilledFilter()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillMembers());
    currentSession->MembersPerWarehouse = "F";
    QStringList listed;
    QString boxText;
    bool boxHasFocus = false;
    whenModal([&](QDialog *dialog) {
        listed = listedCodes(dialog);
        boxText = dialog->findChild<QLineEdit *>("Edit1")->text();
        boxHasFocus = dialog->focusWidget() == dialog->findChild<QLineEdit *>("Edit1");
        // Return in the filter box picks the first listed row, here M01.
        QTest::keyClick(dialog->findChild<QLineEdit *>("Edit1"), Qt::Key_Return); // picks row 1
    });
    const auto choice = pickCustomer(nullptr, "TXSD", {}, "张");
    // "张" matches the names 张三 and 张四, so only M01 and M02 are listed.
    QCOMPARE(listed, (QStringList { "M01", "M02" }));
    QCOMPARE(boxText, QStringLiteral("张"));
    QVERIFY(boxHasFocus);
    QVERIFY(choice);
    QCOMPARE(choice->code, QStringLiteral("M01"));

    // Closing cleared the box: the next show lists everyone.
    whenModal([&](QDialog *dialog) {
        boxText = dialog->findChild<QLineEdit *>("Edit1")->text();
        listed = listedCodes(dialog);
        dialog->reject();
    });
    // A rejected pick hands back nothing.
    QVERIFY(!pickCustomer(nullptr, "TXSD"));
    QVERIFY(boxText.isEmpty());
    // Four rows are listed: "999" plus the three members.
    QCOMPARE(listed.size(), 4);
}

void TstCustomerSupplierPickers::filterFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    // Lower-case "m03" finds M03, so codes match regardless of case.
    QTest::newRow("code") << "m03" << QStringList { "M03" };
    QTest::newRow("name") << "李" << QStringList { "M03" };
    // "0000111" lies inside M03's phone number 13800001111, so the phone matches on any part of
    // the text.
    QTest::newRow("phone") << "0000111" << QStringList { "M03" };
    QTest::newRow("card number") << "K-77" << QStringList { "M02" };
    QTest::newRow("pinyin initials") << "zs" << QStringList { "M01" };
    // If "_" matched any single character, "M_" would list every member. It lists none, so the
    // character is taken literally.
    QTest::newRow("_ is plain") << "M_" << QStringList {};
}

void TstCustomerSupplierPickers::filterFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillMembers());
    // M02 gets a card number and M01 gets pinyin initials, so each data row finds its member
    // through a different field.
    Db::exec("update BM_KH set KH='K-77' where BM='M02'");
    // Without the flag set to "F", only the default warehouse's members would be listed.
    Db::exec("update BM_KH set JP='zs' where BM='M01'");
    currentSession->MembersPerWarehouse = "F";
    QStringList listed;
    whenModal([&](QDialog *dialog) {
        listed = listedCodes(dialog);
        dialog->reject();
    });
    pickCustomer(nullptr, "TXSD", {}, text);
    QCOMPARE(listed, codes);
}

void TstCustomerSupplierPickers::nothingHandedBack_data()
{
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<QString>("action");
    QTest::newRow("customer, Esc") << false << "esc";
    QTest::newRow("customer, 退出") << false << "exit";
    QTest::newRow("supplier, Esc") << true << "esc";
    QTest::newRow("supplier, 退出") << true << "exit";
}

void TstCustomerSupplierPickers::nothingHandedBack()
{
    QFETCH(bool, supplier);
    QFETCH(QString, action);
    TestEnv env;
    QVERIFY(env.ok());
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->findChild<QPushButton *>("BitBtn2")->text(), QStringLiteral("退出[&E]"));
        if (action == "esc")
            QTest::keyClick(dialog->findChild<DataGrid *>("DBGridEh1"), Qt::Key_Escape);
        else
            dialog->findChild<QPushButton *>("BitBtn2")->click();
    });
    // TGSXX is a known tag for both pickers, so an empty result can only come from Esc or the exit
    // button.
    const bool got
        = supplier ? bool(pickSupplier(nullptr, "TGSXX")) : bool(pickCustomer(nullptr, "TGSXX"));
    QVERIFY(!got);
}

void TstCustomerSupplierPickers::listIsReadAtEveryShow()
{
    TestEnv env;
    QVERIFY(env.ok());
    currentSession->MembersPerWarehouse = "F";
    QStringList customers, suppliers;
    whenModal([&](QDialog *dialog) {
        customers = listedCodes(dialog);
        dialog->reject();
    });
    pickCustomer(nullptr, "TXSD");
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("Txzghs"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("供货商选择"));
        suppliers = listedCodes(dialog);
        dialog->reject();
    });
    pickSupplier(nullptr, "TXSD");
    // Nothing was added by this test at this point, so each list holds only its single row.
    QCOMPARE(customers, QStringList { "999" });
    QCOMPARE(suppliers, QStringList { "001" });

    // Rows added after the first shows appear at the next show, so each show reads the list again.
    QVERIFY(addMember("M09", "新会员", "001", 0, 0));
    QVERIFY(Db::exec("insert into BM_GHS (BM,MC) values ('G09','新供货商')"));
    pickCode("M09");
    QCOMPARE(pickCustomer(nullptr, "TXSD")->code, QStringLiteral("M09"));
    pickCode("G09");
    QCOMPARE(pickSupplier(nullptr, "TXSD")->name, QStringLiteral("新供货商"));
}

// The company window's two "..." buttons each open a picker and fill their own pair of fields.
// SpeedButton2 fills the customer fields MR_KH and KHMC, and SpeedButton1 fills the supplier
// fields MR_GHS and GHSMC.
void TstCustomerSupplierPickers::companyWindowButtons()
{
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    QVERIFY(startMainWindow(env, form));
    QVERIFY(fillMembers());
    QVERIFY(Db::exec("insert into BM_GHS (BM,MC) values ('G01','粮油公司')"));
    currentSession->MembersPerWarehouse = "F";

    CompanyWindow company;
    company.show();
    // Queued before the click, because the click opens the picker modally.
    pickCode("M03");
    company.findChild<QToolButton *>("SpeedButton2")->click();
    QCOMPARE(company.findChild<QLineEdit *>("MR_KH")->text(), QStringLiteral("M03"));
    QCOMPARE(company.findChild<QLineEdit *>("KHMC")->text(), QStringLiteral("李五"));

    pickCode("G01");
    company.findChild<QToolButton *>("SpeedButton1")->click();
    QCOMPARE(company.findChild<QLineEdit *>("MR_GHS")->text(), QStringLiteral("G01"));
    QCOMPARE(company.findChild<QLineEdit *>("GHSMC")->text(), QStringLiteral("粮油公司"));
    // The customer fields kept their pick.
    QCOMPARE(company.findChild<QLineEdit *>("MR_KH")->text(), QStringLiteral("M03"));

    // A rejected pick leaves the earlier supplier pick in place.
    whenModal([](QDialog *dialog) { dialog->reject(); });
    company.findChild<QToolButton *>("SpeedButton1")->click();
    QCOMPARE(company.findChild<QLineEdit *>("MR_GHS")->text(), QStringLiteral("G01"));
}

QTEST_MAIN(TstCustomerSupplierPickers)
#include "tst_customersupplierpickers.moc"
