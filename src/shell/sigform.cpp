/*
 * Edits the signature picture and signature PIN on the employee row where the caller's table
 * stands. Import, paste and delete meet in SetSign, which checks the right to change, puts the
 * table into edit state and writes SIGN without posting it. The picture in the box can therefore
 * be ahead of the stored row until OK posts it. OK then hands the PIN to TEmployeeRules, while the
 * Cancel button drops the pending edit.
 */
#include "shell/sigform.h"

#include "data/accessrights.h"
#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "framework/clearance.h"
#include "framework/filedialog.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "shell/employeeform.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Up to four letters and digits, upper case, shown as stars. Not an edit mask: a masked
// edit would show its blanks as stars whatever was typed.
TMaskEdit *PinEdit(QWidget *parent, const char *name)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(4);
    // The pattern also matches an empty text, so the edit can be emptied again; the length limit
    // comes from setMaxLength. The edit is the validator's parent and deletes it.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), edit));
    edit->setEchoMode(QLineEdit::Password);
    // textEdited is sent for the user's typing and not for setText, so the correction does not
    // call this handler again. setText moves the cursor to the end, hence the restore: "c" typed
    // between A and B gives "AcB" with the cursor at 2, and it must stay at 2 for the next
    // character.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
    return edit;
}

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

} // namespace

TSigForm::TSigForm(TTable &employee, QWidget *parent) : QDialog(parent), m_employee(employee)
{
    setObjectName(QStringLiteral("SigForm"));
    setWindowTitle(QStringLiteral("Signature"));

    ImageSign = new QLabel(this);
    ImageSign->setObjectName(QStringLiteral("ImageSign"));
    ImageSign->setFrameShape(QFrame::Box);
    // The label stretches the picture to its own size, so the proportions are right only because
    // ShowSignature sizes the label to match.
    ImageSign->setScaledContents(true);
    ImageSign->setContextMenuPolicy(Qt::CustomContextMenu);
    ButtonImport = new QPushButton(QStringLiteral("&Import Signature File..."), this);
    ButtonImport->setObjectName(QStringLiteral("ButtonImport"));
    ButtonDeleteSign = new QPushButton(QStringLiteral("&Delete Signature"), this);
    ButtonDeleteSign->setObjectName(QStringLiteral("ButtonDeleteSign"));

    PopupMenuImage = new QMenu(this);
    PopupMenuImage->setObjectName(QStringLiteral("PopupMenuImage"));
    // Shared by the import button and the popup menu. An empty name means that no file was chosen.
    const auto chooseFile = [this] {
        const QString fileName = ChooseFileToOpen(
            this, QString(), DataRoot, QStringLiteral("Bitmaps (*.bmp);;Pictures (*.*)"));
        if (!fileName.isEmpty())
            ImportSignature(fileName);
    };
    PopupMenuImage->addAction(QStringLiteral("&Import Image from File"), this, chooseFile);
    PopupMenuImage->addAction(QStringLiteral("&Delete Image"), this, &TSigForm::DeleteSignature);
    PopupMenuImage->addAction(QStringLiteral("&Copy Image"), this, &TSigForm::CopyImage);
    PopupMenuImage->addAction(QStringLiteral("&Paste Image"), this, &TSigForm::PasteImage);
    connect(ImageSign, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenuImage->popup(ImageSign->mapToGlobal(at));
    });

    auto *labelPin = new QLabel(QStringLiteral("Signature PIN:"), this);
    MaskEditPIN = PinEdit(this, "MaskEditPIN");
    labelPin->setBuddy(MaskEditPIN);
    auto *labelConfirm = new QLabel(QStringLiteral("Confirm PIN:"), this);
    MaskEditConfirm = PinEdit(this, "MaskEditConfirm");
    labelConfirm->setBuddy(MaskEditConfirm);

    Button3 = new QPushButton(QStringLiteral("&OK"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    connect(ButtonImport, &QPushButton::clicked, this, chooseFile);
    connect(ButtonDeleteSign, &QPushButton::clicked, this, &TSigForm::DeleteSignature);
    connect(Button3, &QPushButton::clicked, this, &TSigForm::Button3Click);
    connect(ButtonCancel, &QPushButton::clicked, this, &TSigForm::ButtonCancelClick);

    auto *pins = new QGridLayout;
    pins->addWidget(labelPin, 0, 0);
    pins->addWidget(MaskEditPIN, 0, 1);
    pins->addWidget(labelConfirm, 1, 0);
    pins->addWidget(MaskEditConfirm, 1, 1);
    auto *imageButtons = new QHBoxLayout;
    imageButtons->addWidget(ButtonImport);
    imageButtons->addWidget(ButtonDeleteSign);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ImageSign, 0, Qt::AlignHCenter);
    layout->addLayout(imageButtons);
    layout->addLayout(pins);
    layout->addLayout(buttons);
}

void TSigForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSigForm::FormShow()
{
    // Emptied at each showing, so digits typed earlier do not come back when the same form is
    // shown again.
    MaskEditPIN->clear();
    MaskEditConfirm->clear();
    ShowSignature();
}

void TSigForm::ShowSignature()
{
    const QImage image = FieldImage(m_employee, QStringLiteral("SIGN"));
    // With no picture the box keeps its full 250 x 250 size and stays empty.
    QSize box(SignBox, SignBox);
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        // A 500 x 200 picture gives a box of 250 x 100 (250 * 200 / 500), and a 200 x 400 one
        // gives 125 x 250. A square picture takes the second branch and stays 250 x 250.
        if (image.width() > image.height())
            box.setHeight(qRound(double(SignBox) * image.height() / image.width()));
        else
            box.setWidth(qRound(double(SignBox) * image.width() / image.height()));
    }
    ImageSign->setFixedSize(box);
    ImageSign->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

bool TSigForm::PinExists()
{
    // Either the mark in the row's ADMIN text or an entry in the secret store is enough to count
    // as an existing PIN. A row without a code yet is not looked up in the store.
    const QString code = m_employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    if (HasSecretMark(PaddedAdmin(m_employee.FieldByName(QStringLiteral("ADMIN")).AsString()),
                      TSecretKind::SignaturePin))
        return true;
    return !code.isEmpty() && PracticeSecretStore().IsSet(code, TSecretKind::SignaturePin);
}

bool TSigForm::SignExists()
{
    // Tests the raw bytes and not the decoded image, so a SIGN value that cannot be shown as a
    // picture still counts as an existing signature.
    return !m_employee.FieldByName(QStringLiteral("SIGN")).AsBytes().isEmpty();
}

bool TSigForm::MayChange(bool exists)
{
    const QString code = m_employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    // Codes are compared without outer blanks and without regard to case: "jd " matches "JD".
    // Clearance is asked for last, so a user changing their own entry, or filling one that is
    // still empty, does not meet the check.
    if (!exists || code.compare(CurrentEmployee.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    return CheckClearance(PasswordMaintenanceFeature);
}

bool TSigForm::BeginEdit()
{
    try {
        // A table that is already being edited or inserted into is left in that state, so its
        // earlier unposted changes are kept. False means that the error has been shown and nothing
        // may be written.
        if (m_employee.State() == TDataSetState::Browse)
            m_employee.Edit();
        return true;
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return false;
    }
}

void TSigForm::SetSign(const QImage &image)
{
    try {
        // The right is checked before the edit begins, so a refusal leaves the table's state as it
        // was.
        if (!MayChange(SignExists()) || !BeginEdit())
            return;
        const TField sign = m_employee.FieldByName(QStringLiteral("SIGN"));
        // A null image is the request to delete; DeleteSignature relies on this.
        if (image.isNull())
            sign.Clear();
        else
            sign.SetValue(BitmapBytes(image));
        // Redrawn from the field, not from the image passed in, so the box shows what the row now
        // holds.
        ShowSignature();
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TSigForm::ImportSignature(const QString &fileName)
{
    QImage image(fileName);
    // QImage is null when the file is missing or its format cannot be read. Stopping here matters,
    // since SetSign would take a null image as a deletion.
    if (image.isNull()) {
        TranslatedMessageDlg(QStringLiteral("Could not read the picture in ") + fileName,
                             mtError, mbOK);
        return;
    }
    SetSign(image);
}

void TSigForm::DeleteSignature()
{
    // Any answer but Yes leaves the signature alone.
    if (TranslatedMessageDlg(QStringLiteral("Delete signature?"), mtConfirmation,
                             mbYes | mbNo)
        != mrYes)
        return;
    SetSign(QImage());
}

void TSigForm::CopyImage()
{
    // Copies the picture at its stored size, not as scaled in the box.
    const QImage image = FieldImage(m_employee, QStringLiteral("SIGN"));
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

void TSigForm::PasteImage()
{
    const QImage image = QApplication::clipboard()->image();
    // A clipboard without a picture gives a null image, which would delete the signature if it
    // were passed on.
    if (!image.isNull())
        SetSign(image);
}

void TSigForm::Button3Click()
{
    const QString pin = MaskEditPIN->text().trimmed();
    // Two empty edits match as well; OK then saves just the row's changes.
    if (pin != MaskEditConfirm->text().trimmed()) {
        TranslatedMessageDlg(QStringLiteral("PIN and Confirmed PIN do not match."), mtError,
                             mbOK);
        MaskEditPIN->setFocus();
        return;
    }
    try {
        // The right is needed only when a PIN was typed, and it is checked before Post so that a
        // refusal stores nothing.
        if (!pin.isEmpty() && !MayChange(PinExists())) {
            MaskEditPIN->setFocus();
            return;
        }
        // The row is posted first: if that fails, the exception skips SetSignaturePin, and no PIN
        // is set for a row that could not be saved.
        if (m_employee.State() != TDataSetState::Browse)
            m_employee.Post();
        TEmployeeRules::SetSignaturePin(m_employee, pin);
    } catch (const EAbort &) {
        // An abort ends the OK quietly; the window stays open with the typed PINs in place.
        return;
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return;
    }
    MaskEditPIN->clear();
    MaskEditConfirm->clear();
    accept();
}

void TSigForm::ButtonCancelClick()
{
    // Undoes an unposted signature change. The table belongs to the caller, so other unposted
    // changes on the same row are dropped with it.
    if (m_employee.State() != TDataSetState::Browse)
        m_employee.Cancel();
    MaskEditPIN->clear();
    MaskEditConfirm->clear();
    reject();
}
