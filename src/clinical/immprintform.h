#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class TTable;

// "Print Immunization Record": prints or previews the record of PatientCode through the
// report form. Holds its own cursors over Patient and Immunization while shown.
class TImmPrintForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImmPrintForm(QWidget *parent = nullptr);
    ~TImmPrintForm() override;

    QString PatientCode;
    // Asks the signature PIN; unset, the PIN window asks (tests answer it here).
    std::function<bool()> ConfirmSignature;

    void BitBtnPrintClick();
    void BitBtnPreviewClick();

    QCheckBox *CheckBoxRecord;
    QCheckBox *CheckBoxSchool;
    QCheckBox *CheckBoxLogo;
    QCheckBox *CheckBoxPending;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void OpenTables();
    void CloseTables();
    void PrintRecord(bool preview);

    std::unique_ptr<TTable> m_patient;
    std::unique_ptr<TTable> m_given;
    std::unique_ptr<TTable> m_open;
};
