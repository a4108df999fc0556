#pragma once

#include "money.h"
#include "scaleframe.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ComPort;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

// "串口称重": reads the weight of one goods line from a serial scale and hands it to the bill
// that opened it. The sales bill opens it with the tag "XSD", the sales return with "XTD";
// each passes the sink that writes the quantity into the line that was current when the
// weighing started. One window exists at a time, freed with the bill that made it.
class ScaleWeighingWindow : public QWidget
{
    Q_OBJECT
public:
    // Writes the weight into the caller's line; false when that line is gone.
    using WeightSink = std::function<bool(const Decimal &weight)>;

    // The tags of the windows that may receive a weight.
    static QStringList callerTags();

    // What a bill does on "串口称重": refuses without goods ("请先选择要称重的商品！"),
    // otherwise makes the window (again, when another bill made the last one) and shows it
    // non-modally over the main window. Returns the window, or nullptr when refused.
    static ScaleWeighingWindow *openFor(const QString &callerTag, QWidget *caller,
                                        const QString &goodsName, WeightSink sink);
    // The open window, if any.
    static ScaleWeighingWindow *current();

    ~ScaleWeighingWindow() override;

    QString callerTag() const { return m_callerTag; }
    bool isPortOpen() const;
    QString weightText() const;

    // "开始称重": opens the port with the settings shown, or closes it.
    void toggleScale();
    // "确定": hands the weight to the caller and closes.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    explicit ScaleWeighingWindow(QWidget *caller);
    void received(const QByteArray &bytes);
    void readTimedOut();
    // A weight shown or cleared by the window toggles the port (typing one by hand does not).
    void weightChanged();
    void refuseFrame(const QString &why);
    void setPortCaption();

    QString m_callerTag;
    WeightSink m_sink;
    QPointer<QWidget> m_caller;
    ComPort *m_port = nullptr;
    ScaleFrameReader m_reader;
    QTimer *m_readTimer = nullptr;

    QLineEdit *m_goods = nullptr;     // Edit1
    QLineEdit *m_weight = nullptr;    // Edit2
    QComboBox *m_ports = nullptr;     // ComboBox1
    QComboBox *m_baud = nullptr;      // ComboBox2
    QComboBox *m_parity = nullptr;    // ComboBox3
    QComboBox *m_dataBits = nullptr;  // ComboBox4
    QComboBox *m_stopBits = nullptr;  // ComboBox5
    QPushButton *m_switch = nullptr;  // btnSwitch, hidden: its caption tells the port's state
};
