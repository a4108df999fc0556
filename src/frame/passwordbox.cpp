#include "passwordbox.h"

#include "prompt.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// Refuses any text longer than the limit, so an over-long paste inserts nothing (a maximum
// length would cut it silently). The user, who cannot see the masked text, is told; a text
// the program sets is kept as it is and refused when used.
class PasswordLengthValidator : public QValidator
{
public:
    explicit PasswordLengthValidator(QLineEdit *box)
        : QValidator(box)
        , m_box(box)
    {
    }

    State validate(QString &input, int &) const override
    {
        if (input.size() <= maxPasswordLength)
            return Acceptable;
        if (m_box->hasFocus() && !m_telling) {
            // Not from inside the edit: the message box would run while the box edits.
            m_telling = true;
            QMetaObject::invokeMethod(
                m_box,
                [this] {
                    ShowMsg(QStringLiteral("密码最多%1个字符，输入或粘贴的内容没有放入！")
                                .arg(maxPasswordLength),
                        QStringLiteral("提示："));
                    m_telling = false;
                },
                Qt::QueuedConnection);
        }
        return Invalid;
    }

private:
    QLineEdit *m_box;
    mutable bool m_telling = false;
};

} // namespace

QString passwordLengthError(const QString &password)
{
    if (password.size() <= maxPasswordLength)
        return {};
    return QStringLiteral("密码最多%1个字符！").arg(maxPasswordLength);
}

QLineEdit *newPasswordBox(QWidget *parent, const char *objectName)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(objectName));
    e->setEchoMode(QLineEdit::Password);
    e->setValidator(new PasswordLengthValidator(e));
    return e;
}
