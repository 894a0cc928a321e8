#pragma once

#include <QDialog>

class QLabel;
class QMenu;
class QPushButton;
class TMaskEdit;
class TTable;

// "Signature": the signature image and the signature PIN of the employee the employee file
// shows. The PIN is kept only in the secret store; the row carries no more than the mark
// that one is set, and the PIN edits always open empty (left empty, the stored PIN stays).
// Changing another employee's existing PIN or signature image takes the security
// feature besides the employee file's.
class TSigForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SignBox = 250;

    // employee: the employee file's cursor, standing on the employee (not owned).
    explicit TSigForm(TTable &employee, QWidget *parent = nullptr);

    void FormShow();
    void Button3Click();      // "&OK"
    void ButtonCancelClick(); // "&Cancel"
    void ImportSignature(const QString &fileName);
    void DeleteSignature();
    void CopyImage();
    void PasteImage();
    // Shows SIGN in the image box: 250 x 250, the shorter side scaled by the picture's
    // proportions.
    void ShowSignature();

    QLabel *ImageSign;
    QPushButton *ButtonImport;
    QPushButton *ButtonDeleteSign;
    QMenu *PopupMenuImage;
    TMaskEdit *MaskEditPIN;
    TMaskEdit *MaskEditConfirm;
    QPushButton *Button3; // "OK"
    QPushButton *ButtonCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Whether the user may replace what the employee has: their own, or nothing yet, or
    // with the security feature (else the refusal is shown).
    bool MayChange(bool exists);
    bool PinExists();
    bool SignExists();
    bool BeginEdit();
    void SetSign(const QImage &image);

    TTable &m_employee;
};
