#pragma once

#include "datagrid.h"
#include "mdichild.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>

// What a person sees wrong in an open window: a control smaller than its text, a control
// outside its window, a window that does not fit the main window's area or covers its menu.
//
//   const QStringList problems = WindowLayoutCheck::windowProblems(window, mainWindow, area);
//   QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
namespace WindowLayoutCheck {

// Controls inside a list, a table or a text view scroll with it; inner parts of combo boxes,
// spin and date boxes and tab bars belong to their owner.
inline bool isInnerPart(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QComboBox *>(p)
            || qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QTabBar *>(p))
            return true;
    }
    return qobject_cast<const QScrollBar *>(w) != nullptr;
}

inline QString textOf(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    return text.remove(QLatin1Char('&'));
}

// What is wrong with one control, or nothing.
inline QString problemOf(QWidget *w, QWidget *window)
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
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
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

// Every visible control of `window` that a person would see cut or squeezed.
inline QStringList controlProblems(QWidget *window)
{
    QStringList problems;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || isInnerPart(w, window))
            continue;
        const QString problem = problemOf(w, window);
        if (!problem.isEmpty())
            problems << QStringLiteral("%1 \"%2\" (%3) %4")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                textOf(w), problem);
    }
    return problems;
}

// Controls that lie on top of each other, which a person sees as one hiding the other: two
// visible controls, neither inside the other, whose rectangles share more than a border.
inline QStringList overlapProblems(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || isInnerPart(w, window))
            continue;
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)
            || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractScrollArea *>(w))
            controls << w;
    }
    auto rectOf = [window](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QStringList problems;
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls.at(i);
            QWidget *b = controls.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect common = rectOf(a).intersected(rectOf(b));
            if (common.width() > 2 && common.height() > 2)
                problems << QStringLiteral("%1 \"%2\" (%3) lies over %4 \"%5\" (%6)")
                                .arg(QString::fromLatin1(a->metaObject()->className()),
                                    a->objectName(), textOf(a),
                                    QString::fromLatin1(b->metaObject()->className()),
                                    b->objectName(), textOf(b));
        }
    }
    return problems;
}

// Fields too narrow for the text they show at opening (a total, a name): a person reads it cut.
inline QStringList cutTextProblems(QWidget *window)
{
    QStringList problems;
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || isInnerPart(e, window) || e->echoMode() != QLineEdit::Normal
            || e->text().isEmpty())
            continue;
        const QMargins margins = e->textMargins();
        // The style's frame and the cursor take about 6 pixels of the contents.
        const int room = e->contentsRect().width() - margins.left() - margins.right() - 6;
        const int need = e->fontMetrics().horizontalAdvance(e->text());
        if (need > room)
            problems << QStringLiteral("QLineEdit \"%1\" shows \"%2\" cut: %3 of %4 pixels")
                            .arg(e->objectName(), e->text())
                            .arg(room)
                            .arg(need);
    }
    return problems;
}

// Grid columns a person reads wrong: a column titled with its bare field name ("JX"), a title
// cut by its column, a footer text (a sum, the count) that its column does not hold whole, or
// a cell of the first rows whose text its column cuts (a text longer than 20 Chinese
// characters may be cut: a note does not push every other column away). Footers and cells are
// measured with the grid's own fonts.
inline QStringList gridProblems(QWidget *window)
{
    // Titles that are the field names as the users know them.
    static const QStringList ownNames = { QStringLiteral("QQ") };
    QStringList problems;
    for (DataGrid *grid : window->findChildren<DataGrid *>()) {
        if (!grid->isVisibleTo(window))
            continue;
        QHeaderView *header = grid->horizontalHeader();
        const QAbstractItemModel *rows = grid->dataSet();
        const int widest = grid->fontMetrics().horizontalAdvance(QString(20, QChar(0x4E2D)));
        for (int c = 0; c < grid->columnCountOf(); ++c) {
            if (!grid->isColumnVisible(c))
                continue;
            const QString field = grid->fieldOf(c);
            const QString title = grid->columnTitle(c);
            const QString where = QStringLiteral("%1 column %2 (%3)")
                                      .arg(grid->objectName(), field, QString(title).replace(u'\n', u'|'));
            if (title.compare(field, Qt::CaseInsensitive) == 0 && !ownNames.contains(title))
                problems << where + QStringLiteral(" is titled with its field name");
            if (grid->columnWidth(c) < header->sectionSizeHint(c))
                problems << where
                        + QStringLiteral(" cuts its title: %1 of %2 pixels")
                              .arg(grid->columnWidth(c))
                              .arg(header->sectionSizeHint(c));
            if (grid->footerVisible()) {
                const QString footer = grid->footerTextOf(c, false).value_or(QString());
                const int need = QFontMetrics(grid->footerFont(c)).horizontalAdvance(footer) + 6;
                if (!footer.isEmpty()
                    && (need > grid->columnWidth(c) || grid->footerShownText(c) != footer))
                    problems << where
                            + QStringLiteral(" cuts its footer \"%1\": %2 of %3 pixels")
                                  .arg(footer)
                                  .arg(grid->columnWidth(c))
                                  .arg(need);
            }
            for (int r = 0; r < qMin(rows->rowCount(), 50); ++r) {
                const QString text = grid->cellText(rows->index(r, c));
                const int need = grid->fontMetrics().horizontalAdvance(text) + 6;
                if (need <= widest && need > grid->columnWidth(c)) {
                    problems << where
                            + QStringLiteral(" cuts \"%1\": %2 of %3 pixels")
                                  .arg(text)
                                  .arg(grid->columnWidth(c))
                                  .arg(need);
                    break;
                }
            }
        }
    }
    return problems;
}

// Where `content` sits: an MDI child must fit the area with its frame around all of it; a
// window of its own must lie inside the main window and below its menu bar.
inline QStringList placementProblems(QWidget *content, QMainWindow *mainWindow, QMdiArea *area)
{
    QStringList problems;
    if (QMdiSubWindow *sub = MdiChild::subWindowOf(content)) {
        const QRect inFrame(content->mapTo(sub, QPoint(0, 0)), content->size());
        if (!sub->rect().contains(inFrame))
            problems << QStringLiteral("the frame (%1x%2) cuts its contents (%3x%4)")
                            .arg(sub->width())
                            .arg(sub->height())
                            .arg(content->width())
                            .arg(content->height());
        const QRect viewport = area->viewport()->rect();
        if (!viewport.contains(sub->geometry()))
            problems << QStringLiteral("the window (%1x%2) does not fit the area (%3x%4)")
                            .arg(sub->width())
                            .arg(sub->height())
                            .arg(viewport.width())
                            .arg(viewport.height());
    } else if (content->isWindow() && content != mainWindow) {
        const QRect frame = content->frameGeometry();
        const int menuBottom
            = mainWindow->menuBar()->mapToGlobal(QPoint(0, mainWindow->menuBar()->height())).y();
        if (frame.top() < menuBottom)
            problems << QStringLiteral("opens over the menu bar (top %1, menu bar ends at %2)")
                            .arg(frame.top())
                            .arg(menuBottom);
        if (!mainWindow->frameGeometry().contains(frame))
            problems << QStringLiteral("lies outside the main window");
    }
    return problems;
}

} // namespace WindowLayoutCheck
