/*
 * Builds the paper panel: a size list of five named standard sizes plus a custom entry, width and
 * height boxes in millimetres, a landscape check box and four margin boxes, and a dialog that
 * wraps it. setPageSetup fills the controls from a PageSetup, and pageSetup reads one back from
 * them. Every control reaches changed() only through emitChanged, which m_loading silences while
 * the widget writes values itself. Picking a standard size fills width and height from QPageSize
 * and locks them; only the custom entry leaves them editable. The dialog checks PageSetup::problem
 * before OK closes it.
 */
#include "pagesetupwidget.h"

#include "prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace report {

namespace {

// Turning keyboard tracking off makes valueChanged fire once typing ends (Enter or focus loss),
// not on every keystroke, so changed() is not sent for a half-typed number.
QDoubleSpinBox *millimetres(const char *name, double min, double max)
{
    auto *s = new QDoubleSpinBox;
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" 毫米"));
    s->setKeyboardTracking(false);
    return s;
}

} // namespace

PageSetupWidget::PageSetupWidget(QWidget *parent)
    : QWidget(parent)
{
    m_size = new QComboBox;
    m_size->setObjectName(QStringLiteral("PropPageSize"));
    // Named as the paper's packet says, not by the printer-driver key ("ISOB5").
    static const std::pair<QPageSize::PageSizeId, const char *> sizes[] = {
        { QPageSize::A4, "A4" }, { QPageSize::A5, "A5" }, { QPageSize::A3, "A3" },
        { QPageSize::B5, "B5" }, { QPageSize::Letter, "Letter" },
    };
    // Each item's data is the PageSizeId as an int; setPageSetup finds an item with findData on
    // it, and pageSetup casts currentData back.
    for (const auto &[id, name] : sizes)
        m_size->addItem(QString::fromLatin1(name), int(id));
    // Custom is the fallback item: setPageSetup selects it for any size the list lacks.
    m_size->addItem(QStringLiteral("自定义"), int(QPageSize::Custom));
    m_width = millimetres("PropPageWidth", 10, maxLength);
    m_height = millimetres("PropPageHeight", 10, maxLength);
    m_landscape = new QCheckBox(QStringLiteral("横向"));
    m_landscape->setObjectName(QStringLiteral("PropLandscape"));
    m_left = millimetres("PropMarginLeft", 0, 500);
    m_top = millimetres("PropMarginTop", 0, 500);
    m_right = millimetres("PropMarginRight", 0, 500);
    m_bottom = millimetres("PropMarginBottom", 0, 500);

    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("纸张："), m_size);
    form->addRow(QStringLiteral("宽度："), m_width);
    form->addRow(QStringLiteral("高度："), m_height);
    form->addRow(QString(), m_landscape);
    form->addRow(QStringLiteral("左边距："), m_left);
    form->addRow(QStringLiteral("上边距："), m_top);
    form->addRow(QStringLiteral("右边距："), m_right);
    form->addRow(QStringLiteral("下边距："), m_bottom);

    connect(m_size, &QComboBox::activated, this, &PageSetupWidget::sizeChosen);
    connect(m_landscape, &QCheckBox::toggled, this, &PageSetupWidget::emitChanged);
    for (QDoubleSpinBox *s : { m_width, m_height, m_left, m_top, m_right, m_bottom })
        connect(s, &QDoubleSpinBox::valueChanged, this, &PageSetupWidget::emitChanged);
    // Starting from a default PageSetup puts every control in a consistent state before a caller
    // loads real values.
    setPageSetup(PageSetup());
}

void PageSetupWidget::setPageSetup(const PageSetup &page)
{
    // setValue, setChecked and setCurrentIndex all fire the connected signals; while m_loading is
    // set, emitChanged drops them, so a load is never reported as a user change.
    m_loading = true;
    int index = m_size->findData(int(page.sizeId));
    PageSetup shown = page;
    if (index < 0) {
        // A size the list does not name (B4, an envelope) is shown as its millimetres.
        shown.customSize = QPageSize(page.sizeId).size(QPageSize::Millimeter);
        shown.sizeId = QPageSize::Custom;
        index = m_size->findData(int(QPageSize::Custom));
    }
    m_size->setCurrentIndex(index);
    // A named size shows its standard millimetres (A4 gives 210 × 297); Custom shows customSize,
    // which for an unlisted size such as B4 was filled just above.
    const QSizeF custom = shown.sizeId == QPageSize::Custom
        ? shown.customSize
        : QPageSize(shown.sizeId).size(QPageSize::Millimeter);
    m_width->setValue(custom.width());
    m_height->setValue(custom.height());
    m_width->setEnabled(shown.sizeId == QPageSize::Custom);
    m_height->setEnabled(shown.sizeId == QPageSize::Custom);
    // Orientation and margins come straight from page; only the size goes through the mapping to
    // Custom.
    m_landscape->setChecked(page.landscape);
    m_left->setValue(page.marginLeft);
    m_top->setValue(page.marginTop);
    m_right->setValue(page.marginRight);
    m_bottom->setValue(page.marginBottom);
    m_loading = false;
}

PageSetup PageSetupWidget::pageSetup() const
{
    PageSetup p;
    // Width and height are stored only for Custom; for a standard size customSize keeps whatever a
    // default PageSetup holds.
    p.sizeId = QPageSize::PageSizeId(m_size->currentData().toInt());
    if (p.sizeId == QPageSize::Custom)
        p.customSize = QSizeF(m_width->value(), m_height->value());
    p.landscape = m_landscape->isChecked();
    p.marginLeft = m_left->value();
    p.marginTop = m_top->value();
    p.marginRight = m_right->value();
    p.marginBottom = m_bottom->value();
    return p;
}

// Connected to activated, which fires only on a user's pick, not when setPageSetup calls
// setCurrentIndex.
void PageSetupWidget::sizeChosen()
{
    const auto id = QPageSize::PageSizeId(m_size->currentData().toInt());
    // Filling width and height would send two valueChanged signals; m_loading holds them back so
    // that a single changed() is sent at the end.
    m_loading = true;
    if (id != QPageSize::Custom) {
        const QSizeF s = QPageSize(id).size(QPageSize::Millimeter);
        m_width->setValue(s.width());
        m_height->setValue(s.height());
    }
    // Choosing "自定义" keeps the millimetres shown, so they can be changed from there.
    m_width->setEnabled(id == QPageSize::Custom);
    m_height->setEnabled(id == QPageSize::Custom);
    m_loading = false;
    emitChanged();
}

void PageSetupWidget::emitChanged()
{
    if (!m_loading)
        Q_EMIT changed();
}

PageSetupDialog::PageSetupDialog(const PageSetup &page, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    m_widget = new PageSetupWidget(this);
    m_widget->setPageSetup(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PageSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_widget);
    layout->addWidget(buttons);
}

PageSetup PageSetupDialog::pageSetup() const
{
    return m_widget->pageSetup();
}

void PageSetupDialog::accept()
{
    // An empty text means the paper can be used; otherwise the message is shown and the dialog
    // stays open with the user's values.
    const QString why = pageSetup().problem();
    if (!why.isEmpty()) {
        ShowMsg(why, QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace report
