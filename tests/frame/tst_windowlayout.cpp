/*
 * Opens every window of the frame, on two screen sizes, and checks its layout. Each data row
 * starts a fresh main window through the fixture and sizes it to the screen. The row then opens
 * its window either by menu dispatch, by direct construction or through a helper, and switches to
 * a tab page if one is given. checkWindow then runs the WindowLayoutCheck placement and control
 * checks and saves a screenshot into the folder prepared in initTestCase. cleanup stops the main
 * window after every row.
 */
#include "actions.h"
#include "columnlayoutdialog.h"
#include "datagrid.h"
#include "loginwindow.h"
#include "mainwindowfixture.h"
#include "mdichild.h"
#include "navigatorwindow.h"
#include "progresswindow.h"
#include "resulttable.h"
#include "sqltoolwindow.h"
#include "windowlayoutcheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

// Every window of the frame opened as the user opens it, on the two screen sizes of the shop
// PCs: a screenshot of each (kept in the temporary folder named in the log), no control
// smaller than its text, nothing outside its window, and no window over the menu bar.
class tst_WindowLayout : public QObject
{
    Q_OBJECT

private:
    // m_env and m_form are created by startMainWindow at the start of each row and released by
    // stopMainWindow in cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;
    // The screenshots: a temporary folder of this run, kept when BRELNO_KEEP_SHOTS is set.
    QTemporaryDir m_shotDir { QDir::temp().filePath(
        QStringLiteral("brelno-window-layout-XXXXXX")) };
    QString m_shots;

    // Checks the controls of one window and takes its screenshot.
    void checkWindow(QWidget *content, const QString &name)
    {
        QVERIFY2(
            content && content->isVisible(), qPrintable(name + QStringLiteral(" is not open")));
        // Pending events are processed so that layouts and geometry are settled before anything is
        // measured.
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = MdiChild::subWindowOf(content);
        const QStringList placement
            = WindowLayoutCheck::placementProblems(content, m_form.get(), m_form->mdiArea());
        QVERIFY2(
            placement.isEmpty(), qPrintable(name + QStringLiteral(": ") + placement.join(u'\n')));
        const QStringList problems = WindowLayoutCheck::controlProblems(content);
        // An MDI child, or the main window itself, is grabbed as the whole main window so the shot
        // shows it next to the menu bar; a top-level window is grabbed alone.
        const QWidget *shotOf
            = (sub || content == m_form.get()) ? static_cast<QWidget *>(m_form.get()) : content;
        const QString file = QDir(m_shots).filePath(name + QStringLiteral(".png"));
        // A picture that cannot be written (a full disk) is no fault of the layout.
        if (!const_cast<QWidget *>(shotOf)->grab().save(file))
            qWarning("screenshot %s not written", qPrintable(file));
        // Control problems are reported only after the screenshot is saved, so a failing layout
        // still has its picture; a placement failure returns earlier, without one.
        QVERIFY2(
            problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join(u'\n')));
    }

    // Dispatches a menu item by its name and returns null if the dispatch fails; otherwise it
    // returns the first visible widget found that inherits className.
    QWidget *openItem(const QString &item, const char *className)
    {
        if (!Actions::dispatch(item))
            return nullptr;
        QCoreApplication::processEvents();
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->inherits(className) && w->isVisible())
                return w;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_shotDir.isValid());
        // Automatic removal is turned off whenever the environment variable is non-empty, so the
        // screenshots survive the run.
        m_shotDir.setAutoRemove(qEnvironmentVariableIsEmpty("BRELNO_KEEP_SHOTS"));
        m_shots = m_shotDir.path();
        qInfo("screenshots in %s", qPrintable(m_shots));
    }

    void cleanup()
    {
        stopMainWindow(m_env, m_form);
    }

    void windows_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("item"); // menu item, or a window opened otherwise
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("page"); // tab page to look at, -1 for none
        const QList<QSize> screens = { QSize(1024, 768), QSize(1366, 768) };
        const struct
        {
            const char *item;
            const char *className;
            int page;
        } windows[] = {
            { "main", "MainWindow", -1 },
            { "navigation", "NavigatorWindow", -1 },
            { "CD_XTSZ", "SystemSettingsWindow", 0 },
            { "CD_XTSZ", "SystemSettingsWindow", 1 },
            { "CD_GSXX", "CompanyWindow", -1 },
            { "CD_GY", "AboutWindow", -1 },
            { "CD_MM", "ChangePasswordWindow", -1 },
            { "CD_QXSZ", "RightsEditor", -1 },
            { "CD_ZTSJ", "DatabaseUpgradeWindow", -1 },
            { "CD_CSH", "DataInitialisationWindow", -1 },
            { "CD_DRDC", "TableExchangeWindow", -1 },
            { "sqltool", "SqlToolWindow", -1 },
            { "login", "LoginWindow", -1 },
            { "progress", "ProgressWindow", -1 },
            { "columns", "ColumnLayoutDialog", -1 },
        };
        for (const QSize &s : screens) {
            for (const auto &w : windows) {
                // Row names only mark pages past the first: page 1 gives "1024x768 CD_XTSZ page
                // 2", while page 0 and -1 add nothing.
                QTest::addRow(
                    "%dx%d %s%s", s.width(), s.height(), w.item, w.page > 0 ? " page 2" : "")
                    << s << QString::fromLatin1(w.item) << QString::fromLatin1(w.className)
                    << w.page;
            }
        }
    }

    void windows()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, item);
        QFETCH(QString, className);
        QFETCH(int, page);
        QVERIFY(startMainWindow(m_env, m_form));
        // The main window is placed at the origin with exactly the screen size under test.
        m_form->setGeometry(QRect(QPoint(0, 0), screen));
        m_form->show();
        // Waiting until the window is exposed ensures geometry and grabs reflect a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        QWidget *window = nullptr;
        // Windows held in `owned` are destroyed when this row's function returns, which is before
        // cleanup stops the main window.
        std::unique_ptr<QWidget> owned;
        if (item == QLatin1String("main")) {
            window = m_form.get();
        } else if (item == QLatin1String("navigation")) {
            window = new NavigatorWindow;
            window->show();
        } else if (item == QLatin1String("sqltool")) {
            window = SqlToolWindow::showTool();
        } else if (item == QLatin1String("login")) {
            owned = std::make_unique<LoginWindow>(m_form.get());
            owned->show();
            window = owned.get();
        } else if (item == QLatin1String("columns")) {
            // The grid's column layout dialog over a list of a few fields.
            auto *grid = new DataGrid(m_form.get());
            auto *rows = new ResultTable(grid);
            rows->addField(
                QStringLiteral("SPBM"), FieldType::String, 20, QStringLiteral("商品编码"));
            rows->addField(
                QStringLiteral("SPMC"), FieldType::String, 50, QStringLiteral("商品名称"));
            rows->addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
            grid->setDataSet(rows);
            owned = std::make_unique<ColumnLayoutDialog>(
                grid, QStringLiteral("layout-test"), QString(), m_form.get());
            owned->show();
            window = owned.get();
        } else if (item == QLatin1String("progress")) {
            window = progressWindow();
            window->show();
        } else {
            window = openItem(item, className.toLatin1().constData());
        }
        QVERIFY2(window, qPrintable(item + QStringLiteral(" did not open")));
        if (page >= 0) {
            // The first QTabWidget found in the window is the one switched.
            auto *pages = window->findChild<QTabWidget *>();
            QVERIFY(pages);
            pages->setCurrentIndex(page);
        }
        QCoreApplication::processEvents();
        // The screenshot name follows the row, for example "1366x768-CD_XTSZ-page2" for page 1,
        // since the page shown is page + 1.
        checkWindow(window,
            QStringLiteral("%1x%2-%3%4")
                .arg(screen.width())
                .arg(screen.height())
                .arg(item)
                .arg(page > 0 ? QStringLiteral("-page%1").arg(page + 1) : QString()));
        if (item == QLatin1String("navigation")) {
            // A page that fits shows no sideways scroll bar.
            auto *page = window->findChild<QTextBrowser *>();
            QVERIFY(page);
            QCoreApplication::processEvents();
            const qreal needed = page->document()->idealWidth();
            // The scroll bar check applies only when the document's ideal width fits the viewport,
            // allowing 4 pixels of slack.
            if (needed <= page->viewport()->width() + 4)
                QVERIFY2(!page->horizontalScrollBar()->isVisible(),
                    qPrintable(QStringLiteral("sideways scroll bar on a page that fits (%1 of %2)")
                                   .arg(needed)
                                   .arg(page->viewport()->width())));
        }
        // The SQL tool is hidden at the end so it is not left showing after its row.
        if (item == QLatin1String("sqltool"))
            window->hide();
    }
};

QTEST_MAIN(tst_WindowLayout)
#include "tst_windowlayout.moc"
