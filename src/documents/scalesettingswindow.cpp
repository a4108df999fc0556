/*
 * Edits the five parts of the weighed-goods barcode layout. The constructor reads the session's
 * ini through ScaleBarcodeLayout and puts each part into its own line edit. save builds a layout
 * from the boxes' texts and writes it back through the same type, then reports success or the
 * ini's last error. Quitting closes the window without saving. registerScaleSettingsWindow ties
 * the window to action N4.
 */
#include "scalesettingswindow.h"

#include "actions.h"
#include "inifile.h"
#include "mdichild.h"
#include "prompt.h"
#include "scalebarcode.h"
#include "session.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit *field(const char *name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
} // namespace

ScaleSettingsWindow::ScaleSettingsWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BMDZC"));
    setWindowTitle(QStringLiteral("电子秤设置"));

    const ScaleBarcodeLayout layout = ScaleBarcodeLayout::read(currentSession->ini());
    m_flag = field("CZ_BZ", layout.flag, this);
    // The flag is at most two characters; the help text asks that it not equal the first one or
    // two digits of other goods' barcodes.
    m_flag->setMaxLength(2);
    m_code = field("CZ_TM", layout.code, this);
    m_quantity = field("CZ_SL", layout.quantity, this);
    m_price = field("CZ_DJ", layout.price, this);
    m_amount = field("CZ_JE", layout.amount, this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("条码标志："), m_flag);
    form->addRow(QStringLiteral("商品条码位："), m_code);
    form->addRow(QStringLiteral("商品数量位："), m_quantity);
    form->addRow(QStringLiteral("商品单价位："), m_price);
    form->addRow(QStringLiteral("商品金额位："), m_amount);

    auto *help = new QLabel(QStringLiteral(
        "说明：电子秤打印的称重商品条码由条码标志、商品条码、数量（或单价、金额）和校验位组成。"
        "各部分的位置写成“起始位,长度”，起始位从1数起，条码中没有的部分留空。\n"
        "例如13位条码：条码标志2位，商品条码5位（3,5），金额5位（8,5），校验位1位。"
        "金额和单价有两位小数（10.23写成01023），数量有三位小数（0.231写成00231）。\n"
        "条码标志不能和其他商品条码的前一、两位相同。"),
        this);
    help->setObjectName(QStringLiteral("Memo1"));
    help->setWordWrap(true);

    auto *saveButton = new QPushButton(QStringLiteral("保 存"), this);
    saveButton->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(quit);

    // The help goes below the boxes, across the window: beside them, a long text squeezed the
    // boxes under it.
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(help);
    main->addStretch();
    main->addLayout(buttons);

    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    // As tall as the boxes and the help's lines need at this width, with room for a frame.
    const int width = 629;
    // Activating the layout first lets heightForWidth or sizeHint account for the boxes and the
    // wrapped help. The window is never made shorter than 360 pixels.
    main->activate();
    resize(width, qMax(360, (hasHeightForWidth() ? heightForWidth(width) : sizeHint().height()) + 40));
}

bool ScaleSettingsWindow::save()
{
    ScaleBarcodeLayout layout;
    layout.flag = m_flag->text();
    layout.code = m_code->text();
    layout.quantity = m_quantity->text();
    layout.price = m_price->text();
    layout.amount = m_amount->text();
    // The texts go out as typed, with no check of the "start,length" form. A failed write leaves
    // the window open with its texts, so saving can be tried again.
    if (!layout.write(currentSession->ini())) {
        ShowMsg(QStringLiteral("保存失败！\n") + currentSession->ini().lastError(),
            QStringLiteral("提示"), Prompt::Icon::Critical);
        return false;
    }
    ShowMsg(QStringLiteral("保存成功！"));
    return true;
}

void registerScaleSettingsWindow()
{
    // Each trigger of N4 makes a new window attached as a tabbed child; none is reused.
    Actions::registerWindow(QStringLiteral("N4"), [] {
        auto *w = new ScaleSettingsWindow;
        MdiChild::attach(w, MdiChild::Mode::Tabbed, QStringLiteral("LT"));
        return w;
    });
}
