/*
 * Reads one weight from a serial scale for a bill line and hands it back through a sink. openFor
 * keeps a single window in a static guarded pointer, replacing it when a different caller asks,
 * and stores the caller's tag, sink and goods name. While the port is open, received bytes feed a
 * ScaleFrameReader: an incomplete frame arms a single-shot timer, a whole weight fills the weight
 * box, and a malformed frame closes the port with a warning. The first weight shuts the port
 * through the hidden switch button. confirm parses the weight and gives it to the sink before
 * closing.
 */
#include "scaleweighingwindow.h"

#include "comport.h"
#include "deviceports.h"
#include "mdichild.h"
#include "prompt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The window deletes itself on close, and the QPointer then reads null, so openFor knows to build
// a new one.
QPointer<ScaleWeighingWindow> &theWindow()
{
    static QPointer<ScaleWeighingWindow> w;
    return w;
}

const QString openCaption = QStringLiteral("打开串口");
const QString closeCaption = QStringLiteral("关闭串口");

// Bytes of one frame may come in several reads; this long without more ends the frame.
constexpr int frameGapMs = 300;

QComboBox *combo(const char *name, const QStringList &items, QWidget *parent, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

// Indexes follow the parity box's items None, Odd, Even, Mark, Space. qBound turns an index of -1
// (nothing selected) into NoParity.
QSerialPort::Parity parityOf(int index)
{
    static const QSerialPort::Parity parities[] = { QSerialPort::NoParity,
        QSerialPort::OddParity, QSerialPort::EvenParity, QSerialPort::MarkParity,
        QSerialPort::SpaceParity };
    return parities[qBound(0, index, 4)];
}

// Any text other than "1.5" or "2" gives one stop bit.
QSerialPort::StopBits stopBitsOf(const QString &text)
{
    if (text == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    if (text == QLatin1String("2"))
        return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}
} // namespace

// Only a window opened with one of these tags hands its weight to the sink in confirm.
QStringList ScaleWeighingWindow::callerTags()
{
    return { QStringLiteral("XSD"), QStringLiteral("XTD") };
}

ScaleWeighingWindow *ScaleWeighingWindow::current()
{
    return theWindow();
}

ScaleWeighingWindow *ScaleWeighingWindow::openFor(const QString &callerTag, QWidget *caller,
                                                  const QString &goodsName, WeightSink sink)
{
    // Without a goods name, weightChanged would never shut the port after a reading, so the window
    // is refused up front.
    if (goodsName.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请先选择要称重的商品！"));
        return nullptr;
    }
    QPointer<ScaleWeighingWindow> &w = theWindow();
    // The window belongs to the bill that made it; another bill gets a window of its own.
    if (w && w->m_caller != caller)
        delete w.data();
    // Parented to the caller, the window is also deleted along with that bill.
    if (!w)
        w = new ScaleWeighingWindow(caller);
    w->m_callerTag = callerTag;
    w->m_sink = std::move(sink);
    w->m_goods->setText(goodsName);
    // The window is sized to its contents first so that rect() is correct, then centred on the
    // main window that holds the MDI area.
    if (QMdiArea *area = MdiChild::area()) {
        const QRect host = area->window()->geometry();
        w->adjustSize();
        w->move(host.center() - w->rect().center());
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

ScaleWeighingWindow::ScaleWeighingWindow(QWidget *caller)
    : QWidget(caller, Qt::Window)
    , m_caller(caller)
    , m_port(new ComPort(this))
    , m_readTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("XSDCZ"));
    setWindowTitle(QStringLiteral("串口称重"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_goods = new QLineEdit(this);
    m_goods->setObjectName(QStringLiteral("Edit1"));
    m_goods->setReadOnly(true);
    m_weight = new QLineEdit(this);
    m_weight->setObjectName(QStringLiteral("Edit2"));

    // The machine's serial devices; a device path can be typed as well.
    m_ports = combo("ComboBox1", DevicePorts::machineSerialDevices(), this, true);
    // The box is editable so any rate can be typed. "Custom" is not a number, so toggleScale
    // refuses it when opening.
    m_baud = combo("ComboBox2",
        { QStringLiteral("Custom"), QStringLiteral("300"), QStringLiteral("600"),
            QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
            QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
            QStringLiteral("43000"), QStringLiteral("56000"), QStringLiteral("57600"),
            QStringLiteral("115200") },
        this, true);
    m_parity = combo("ComboBox3",
        { QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
            QStringLiteral("Mark"), QStringLiteral("Space") },
        this, false);
    m_dataBits = combo("ComboBox4",
        { QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8") },
        this, false);
    m_stopBits = combo("ComboBox5",
        { QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2") }, this, false);
    m_ports->setCurrentIndex(0);
    m_baud->setCurrentText(QStringLiteral("9600"));
    m_parity->setCurrentText(QStringLiteral("None"));
    m_dataBits->setCurrentText(QStringLiteral("8"));
    m_stopBits->setCurrentText(QStringLiteral("1"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品名称："), m_goods);
    form->addRow(QStringLiteral("重    量："), m_weight);
    form->addRow(QStringLiteral("端  口："), m_ports);
    form->addRow(QStringLiteral("波特率"), m_baud);
    form->addRow(QStringLiteral("校验位"), m_parity);
    form->addRow(QStringLiteral("数据位"), m_dataBits);
    form->addRow(QStringLiteral("停止位"), m_stopBits);

    auto *start = new QPushButton(QStringLiteral("开始称重"), this);
    start->setObjectName(QStringLiteral("Button1"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("Button2"));
    m_switch = new QPushButton(openCaption, this);
    m_switch->setObjectName(QStringLiteral("btnSwitch"));
    // The switch stays hidden. The start button, the first weight, a cleared weight and a refused
    // frame all click it, and each click toggles the port open or shut.
    m_switch->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Each incomplete read restarts the timer, so it fires only after frameGapMs with no new
    // bytes.
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(frameGapMs);
    connect(m_readTimer, &QTimer::timeout, this, &ScaleWeighingWindow::readTimedOut);
    connect(start, &QPushButton::clicked, m_switch, &QPushButton::click);
    connect(m_switch, &QPushButton::clicked, this, &ScaleWeighingWindow::toggleScale);
    connect(ok, &QPushButton::clicked, this, &ScaleWeighingWindow::confirm);
    connect(m_port, &ComPort::received, this, &ScaleWeighingWindow::received);
    // After a port error the caption is set again from the port's actual state, then the warning
    // is shown.
    connect(m_port, &ComPort::errorOccurred, this, [this](const QString &text) {
        setPortCaption();
        ShowMsg(text, QStringLiteral("警告"), Prompt::Icon::Warning);
    });
}

ScaleWeighingWindow::~ScaleWeighingWindow()
{
    // The port is closed here while the window and its child port still exist.
    m_port->close();
}

bool ScaleWeighingWindow::isPortOpen() const
{
    return m_port->isOpen();
}

QString ScaleWeighingWindow::weightText() const
{
    return m_weight->text();
}

void ScaleWeighingWindow::setPortCaption()
{
    m_switch->setText(m_port->isOpen() ? closeCaption : openCaption);
}

void ScaleWeighingWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Clearing the last weight counts as a change of the weight: the port opens again at once.
    if (!m_weight->text().isEmpty()) {
        m_weight->clear();
        weightChanged();
    }
}

void ScaleWeighingWindow::toggleScale()
{
    if (m_port->isOpen()) {
        m_port->close();
        m_readTimer->stop();
        setPortCaption();
        return;
    }
    // The baud text must be a positive integer. "Custom" or "0" keeps the port shut and moves the
    // focus to the baud box.
    bool ok = false;
    const int baud = m_baud->currentText().trimmed().toInt(&ok);
    if (!ok || baud <= 0) {
        ShowMsg(QStringLiteral("波特率设定有误\r 请重新输入"), QStringLiteral("警告"),
            Prompt::Icon::Warning);
        m_baud->setFocus();
        return;
    }
    ComPort::Line line;
    line.baud = baud;
    line.parity = parityOf(m_parity->currentIndex());
    // The box holds only 5 to 8, which equal QSerialPort's Data5 to Data8 values.
    line.dataBits = QSerialPort::DataBits(m_dataBits->currentText().toInt());
    line.stopBits = stopBitsOf(m_stopBits->currentText());
    line.flowControl = QSerialPort::SoftwareControl;
    line.raiseDtrRts = true;
    // A fresh reader for each opening keeps bytes from an earlier session out of the next frame.
    m_reader.reset();
    // A failure is reported through the port's error signal; the caption stays.
    m_port->open(m_ports->currentText().trimmed(), line);
    setPortCaption();
}

void ScaleWeighingWindow::received(const QByteArray &bytes)
{
    switch (m_reader.feed(bytes)) {
    case ScaleFrameReader::State::Incomplete:
        m_readTimer->start();
        break;
    case ScaleFrameReader::State::Weight:
        m_readTimer->stop();
        m_weight->setText(m_reader.weight());
        weightChanged();
        break;
    case ScaleFrameReader::State::Malformed:
        refuseFrame(m_reader.error());
        break;
    }
}

// The gap ends the frame, and finish judges the bytes held so far. Only a Malformed result is
// acted on here.
void ScaleWeighingWindow::readTimedOut()
{
    if (m_reader.finish() == ScaleFrameReader::State::Malformed)
        refuseFrame(m_reader.error());
}

void ScaleWeighingWindow::refuseFrame(const QString &why)
{
    m_readTimer->stop();
    m_reader.reset();
    // Stop listening, so a scale that keeps sending garbage does not bury the user in boxes.
    if (m_port->isOpen())
        m_switch->click();
    ShowMsg(why, QStringLiteral("警告"), Prompt::Icon::Warning);
}

void ScaleWeighingWindow::weightChanged()
{
    // The first weight closes the port, so the weight stays; a cleared weight reopens it.
    if (!m_goods->text().isEmpty())
        m_switch->click();
}

void ScaleWeighingWindow::confirm()
{
    // An empty weight closes the window with a hint. A weight that is not a number keeps the
    // window open so the goods can be weighed again.
    const QString text = m_weight->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("请按开始称重进行称重！"));
        close();
        return;
    }
    const auto weight = Decimal::parse(text);
    if (!weight) {
        ShowMsg(QStringLiteral("重量“%1”不是数字，请重新称重！").arg(text), QStringLiteral("警告"),
            Prompt::Icon::Warning);
        return;
    }
    // The weight reaches the sink only for a listed caller tag while the caller still exists. A
    // sink returning false means its line is gone; the window closes either way.
    if (callerTags().contains(m_callerTag) && m_caller && m_sink && !m_sink(*weight)) {
        ShowMsg(QStringLiteral("称重的商品行已不存在，重量没有写入！"), QStringLiteral("提示"),
            Prompt::Icon::Warning);
    }
    close();
}
