#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The other rights in code order: each code with the caption of its box C5_1..C5_12.
struct OtherRight {
    int code;
    const char *box;
    const char *caption;
};
const QList<OtherRight> &otherRights();

// Rights editor ("权限设置"): the menu rights of one employee as four check lists, one per
// top menu, and the other rights as twelve boxes. Employees are listed by name but found and
// saved by code, so two employees with one name keep their own rights.
class RightsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit RightsEditor(QWidget *parent = nullptr);
    ~RightsEditor() override;

    // The code of the employee whose rights are shown, empty when none.
    QString currentCode() const;
    // Shows the rights of the employee with `code` and selects it in YG_1.
    bool selectEmployee(const QString &code);

    void selectAll();       // 全选
    void selectNone();       // 全否
    void saveRights();  // 保存
    void closeEditor();  // 退出

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fillEmployees();
    void showUserRights(int index);
    void loadRights(const QString &code);
    void showRights(const QString columns[4]);
    void tickAll(bool ticked);
    bool save(QString *error);

    QComboBox *m_yg = nullptr;
    QComboBox *m_menuChoice = nullptr;
    QListWidget *m_lists[4] = {};
    QList<QCheckBox *> m_boxes;
    QLabel *m_adminNote = nullptr;
    bool m_shownOnce = false;
};
