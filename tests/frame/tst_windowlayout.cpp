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
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;
    QString m_shots;

    // Controls inside a list, a table or a text view scroll with it; inner parts of combo
    // boxes and tab bars belong to their owner.
    static bool isInnerPart(const QWidget *w, const QWidget *window)
    {
        for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QComboBox *>(p)
                || qobject_cast<const QTabBar *>(p))
                return true;
        }
        return qobject_cast<const QScrollBar *>(w) != nullptr;
    }

    static QString textOf(const QWidget *w)
    {
        QString text;
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<const QLabel *>(w))
            text = l->text();
        return text.remove(QLatin1Char('&'));
    }

    // What is wrong with one control, or nothing.
    static QString problemOf(QWidget *w, QWidget *window)
    {
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            return QStringLiteral("lies outside the window at %1,%2 %3x%4")
                .arg(inWindow.x())
                .arg(inWindow.y())
                .arg(inWindow.width())
                .arg(inWindow.height());
        const QSize hint = w->sizeHint();
        const QSize minHint = w->minimumSizeHint();
        const QSize size = w->size();
        auto tooSmall = [&](const QSize &need) {
            return QStringLiteral("is %1x%2, its text needs %3x%4")
                .arg(size.width())
                .arg(size.height())
                .arg(need.width())
                .arg(need.height());
        };
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty() || label->text().startsWith(QLatin1Char('<')))
                return {};
            const QSize need = label->wordWrap() ? minHint : hint;
            if (size.width() < need.width() || size.height() < need.height())
                return tooSmall(need);
            return {};
        }
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)
            || qobject_cast<QToolButton *>(w)) {
            if (size.width() < hint.width() || size.height() < hint.height())
                return tooSmall(hint);
            return {};
        }
        if (qobject_cast<QPushButton *>(w)) {
            // Its text and a little room; the style's wider minimum is no need of the text.
            const QSize need(
                w->fontMetrics().horizontalAdvance(textOf(w)) + 8, w->fontMetrics().height() + 4);
            if (size.width() < need.width() || size.height() < need.height())
                return tooSmall(need);
            return {};
        }
        if (qobject_cast<QLineEdit *>(w)) {
            if (size.width() < minHint.width() || size.height() < minHint.height())
                return tooSmall(minHint);
            return {};
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Wide enough for its longest item, unless it was made narrower on purpose.
            const QSize need(qMin(hint.width(), combo->maximumWidth()), minHint.height());
            if (size.width() < need.width() || size.height() < need.height())
                return tooSmall(need);
            return {};
        }
        return {};
    }

    // Checks the controls of one window and takes its screenshot.
    void checkWindow(QWidget *content, const QString &name)
    {
        QVERIFY2(
            content && content->isVisible(), qPrintable(name + QStringLiteral(" is not open")));
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = MdiChild::subWindowOf(content);
        QWidget *window = content;
        if (sub) {
            const QRect inFrame(content->mapTo(sub, QPoint(0, 0)), content->size());
            QVERIFY2(sub->rect().contains(inFrame),
                qPrintable(QStringLiteral("%1: the frame (%2x%3) cuts its contents (%4x%5)")
                               .arg(name)
                               .arg(sub->width())
                               .arg(sub->height())
                               .arg(content->width())
                               .arg(content->height())));
            const QRect area = m_form->mdiArea()->viewport()->rect();
            QVERIFY2(area.contains(sub->geometry()),
                qPrintable(QStringLiteral("%1: the window (%2x%3) does not fit the area (%4x%5)")
                               .arg(name)
                               .arg(sub->width())
                               .arg(sub->height())
                               .arg(area.width())
                               .arg(area.height())));
        } else if (content->isWindow() && content != m_form.get()) {
            const QRect frame = content->frameGeometry();
            const int menuBottom
                = m_form->menuBar()->mapToGlobal(QPoint(0, m_form->menuBar()->height())).y();
            QVERIFY2(frame.top() >= menuBottom,
                qPrintable(
                    QStringLiteral("%1 opens over the menu bar (top %2, menu bar ends at %3)")
                        .arg(name)
                        .arg(frame.top())
                        .arg(menuBottom)));
            QVERIFY2(m_form->frameGeometry().contains(frame),
                qPrintable(name + QStringLiteral(" lies outside the main window")));
        }
        QStringList problems;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible() || isInnerPart(w, window))
                continue;
            const QString problem = problemOf(w, window);
            if (!problem.isEmpty())
                problems << QStringLiteral("%1 \"%2\" (%3) %4")
                                .arg(QString::fromLatin1(w->metaObject()->className()),
                                    w->objectName(), textOf(w), problem);
        }
        const QWidget *shotOf
            = (sub || content == m_form.get()) ? static_cast<QWidget *>(m_form.get()) : content;
        const QString file = QDir(m_shots).filePath(name + QStringLiteral(".png"));
        QVERIFY(const_cast<QWidget *>(shotOf)->grab().save(file));
        QVERIFY2(
            problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join(u'\n')));
    }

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
        m_shots = QDir::temp().filePath(QStringLiteral("brelno-window-layout"));
        QDir().mkpath(m_shots);
        qInfo("screenshots in %s", qPrintable(m_shots));
    }

    void cleanup()
    {
        m_form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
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
        m_form->setGeometry(QRect(QPoint(0, 0), screen));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        QWidget *window = nullptr;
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
            auto *pages = window->findChild<QTabWidget *>();
            QVERIFY(pages);
            pages->setCurrentIndex(page);
        }
        QCoreApplication::processEvents();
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
            if (needed <= page->viewport()->width() + 4)
                QVERIFY2(!page->horizontalScrollBar()->isVisible(),
                    qPrintable(QStringLiteral("sideways scroll bar on a page that fits (%1 of %2)")
                                   .arg(needed)
                                   .arg(page->viewport()->width())));
        }
        if (item == QLatin1String("sqltool"))
            window->hide();
    }
};

QTEST_MAIN(tst_WindowLayout)
#include "tst_windowlayout.moc"
