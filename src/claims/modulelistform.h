#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Direct Claim Modules": the practice's registered modules, to edit (manage), to send
// (connect, several at once) or to pick one (select).
class TModuleListForm : public QDialog
{
    Q_OBJECT

public:
    enum TMode { ManageMode, ConnectMode, SelectMode };

    explicit TModuleListForm(QWidget *parent = nullptr);
    ~TModuleListForm() override;

    void ShowManageMode();
    void ShowConnectMode();
    // 13 when a module was chosen, which the practice's RegisteredModules then stands on.
    int ShowSelectMode();

    void OpenRegisteredModules();
    void EditFindChange();
    void ComboSortChange();
    void ButtonEditClick();
    void ButtonOKClick();
    void ButtonConnectClick();
    // The codes of the rows selected in the list (the current one when none is).
    QStringList SelectedCodes() const;

    TMode Mode = ManageMode;
    int ResultCode = 0;

    QLineEdit *EditFind;
    QComboBox *ComboSort;
    TDBGrid *GridModules;
    QPushButton *ButtonEdit;
    QPushButton *ButtonConnect;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QPushButton *ButtonHelp;

    TTable *Modules() const { return m_modules.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int Run(TMode mode);
    void Search();
    QString CurrentCode() const;

    std::unique_ptr<TTable> m_modules;
    TTableModel *m_model = nullptr;
};

// "Direct Module Setup": the practice's identifiers and dial-up login of one module.
class TModuleInfoForm : public QDialog
{
    Q_OBJECT

public:
    explicit TModuleInfoForm(QWidget *parent = nullptr);
    ~TModuleInfoForm() override;

    // Shows the module modally; what was typed is stored whichever button closes it.
    void EditModule(const QString &code);
    // Fills the edits from the module's row; false when it is not registered.
    bool LoadModule(const QString &code);
    void StoreModule();

    QLabel *LabelModule;
    QLineEdit *EditISA02, *EditISA04, *EditISA06, *EditISA08, *EditGS02, *EditGS03;
    QLineEdit *EditLoginID, *EditLoginPwd, *EditLoginPhn;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

private:
    std::unique_ptr<TTable> m_module;
};

// The main menu's entries: manage and connect.
void OpenModuleManager();
void OpenModuleConnect();
