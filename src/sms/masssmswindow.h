#pragma once

#include "birthdaylist.h"
#include "smsgateway.h"
#include "smsrules.h"

#include <QWidget>

class DataGrid;
class GatewayCall;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class ResultTable;

// "短信群发": one message to a list of mobile numbers through the SMS gateway, the numbers
// taken from ticked members, typed or imported; the content check, the balance, the gateway
// password; the birthday list and the automatic birthday greeting.
//
// Gateway calls run while the window stays alive, behind a busy window whose "取消" stops
// them; a send to many numbers goes out in parts behind a progress window and ends with the
// count of numbers sent, failed and, where no answer came to a part that went out, of unknown
// outcome.
class MassSmsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MassSmsWindow(QWidget *parent = nullptr);
    ~MassSmsWindow() override;

    // Buttons.
    void selectAll(bool ticked); // 全选 / 全撤
    void addTickedMembers(); // 添加电话到[接收短信号码列表]中
    void addTypedNumber(); // 添加
    void deleteCurrentLine(); // 删除
    void clearNumbers(); // 清空
    void removeDuplicates(); // 删除重复
    void importNumbers(); // 导入号码
    void importMessage(); // 导入短信
    void send(); // 发  送
    void checkContent(); // 内容检查
    void queryBalance(); // 余额查询
    void changePassword(); // 修改密码
    void saveAccount(); // 保 存
    void saveGreeting(); // 保存
    void showBirthdays(); // 仅显示
    void sendBirthdayGreeting(); // 查询并发送

    // Numbers the gateway takes in one request.
    void setNumbersPerRequest(int count) { m_perRequest = qMax(1, count); }
    SmsGateway *gateway() const { return m_gateway; }
    ResultTable *members() const { return m_members; }
    QStringList recipientLines() const;

private:
    void buildControls();
    void loadMembers();
    void loadRows(const BirthdayList::Statement &s);
    BirthdayList::Scope scope() const;
    void updateLength();
    void setTick(int row, bool ticked);
    void appendNumbers(const QStringList &numbers);
    // Waits for a call under the busy window; the reply it ended with.
    GatewayReply wait(GatewayCall *call, QProgressDialog *progress = nullptr);
    // The keyword check: true when the gateway accepts the text; shows why not otherwise.
    bool keywordsAccepted(const QString &text, bool forSend, bool *failed);
    struct SendResult
    {
        int sent = 0; // numbers the gateway accepted
        int unknown = 0; // numbers sent off without an answer: the gateway may have sent them
    };
    // Sends `message` to the list and reports how it went.
    SendResult sendToList(const QString &message);

    SmsRules::Settings m_settings;
    SmsGateway *m_gateway = nullptr;
    int m_perRequest = 100;

    ResultTable *m_members = nullptr;
    DataGrid *m_grid = nullptr;
    QLineEdit *m_filter = nullptr;
    QPlainTextEdit *m_numbers = nullptr; // mmoDstNo
    QPlainTextEdit *m_message = nullptr; // mmoMsg
    QLabel *m_length = nullptr; // Label6
    QLineEdit *m_typedNumber = nullptr; // Edit2
    QLineEdit *m_userName = nullptr; // Edit3
    QLineEdit *m_password = nullptr; // Edit4
    QLineEdit *m_listDays = nullptr; // Edit5
    QLineEdit *m_signature = nullptr; // Edit6
    QLineEdit *m_greetingDays = nullptr; // Edit7
    QLineEdit *m_address = nullptr; // gateway address
    QPlainTextEdit *m_greetingText = nullptr; // Memo2
    QCheckBox *m_autoSend = nullptr; // CheckBox2
    QCheckBox *m_birthdaysOnly = nullptr; // 仅显示
};
