#pragma once

#include <QDialog>

#include <functional>

struct TConnectionParams;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Laptop Synchronization": runs on the laptop, whose practice is the open one, and merges
// it with the desktop's data reached by folder. The merge itself is TSyncRun's.
class TSyncForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSyncForm(QWidget *parent = nullptr);

    // The connection to the data a desktop folder names: its embedded data file, or, when
    // it holds the SERVER.SET marker, the database server this workstation's client/server
    // connection reaches (the IPADDR= host, libpq's settings). Tests point it elsewhere.
    static inline std::function<TConnectionParams(const QString &folder)> DesktopConnection;
    static TConnectionParams DefaultDesktopConnection(const QString &folder);

    void FormShow();
    void MaskEditSyncIDExit();
    void ButtonOKClick();

    QLineEdit *EditDesktopPath;
    QLineEdit *EditLaptopPath;
    QLineEdit *MaskEditSyncID;
    QCheckBox *CheckBoxPatient, *CheckBoxAddress, *CheckBoxNote, *CheckBoxBilling,
        *CheckBoxAppt, *CheckBoxTask, *CheckBoxReminders, *CheckBoxImage, *CheckBoxEMR;
    QPushButton *ButtonOK;
    QPushButton *Button1; // "Backup"
    QPushButton *ButtonCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool StoreSettings();
};
