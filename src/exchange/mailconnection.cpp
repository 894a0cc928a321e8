/*
 * Builds and serves the mail server edits that a mail window places on one of its tabs. Build
 * creates the widgets and their form layout, Load fills them from the practice record, and
 * ReadPassword and ClearStoredPassword deal with the password, which is kept apart from the other
 * fields. Nothing here posts the record; that is left to the window. The struct holds plain
 * pointers to widgets, so copies of it refer to the same edits.
 */
#include "exchange/mailconnection.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "exchange/mailpassword.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {

// Makes one of the two password entries. The validator limits the characters as well as the
// length: "Abc 123" can be typed, while the hyphen of "abc-1" is refused.
QLineEdit *PasswordEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(10);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9 ]{0,10}")), edit));
    return edit;
}

} // namespace

TMailConnectionEdits TMailConnectionEdits::Build(QWidget *tab)
{
    TMailConnectionEdits edits;
    edits.Host = Named<QLineEdit>(tab, "DBEditHost");
    edits.Host->setMaxLength(60);
    edits.Port = Named<QLineEdit>(tab, "DBEditPort");
    edits.Port->setValidator(new QIntValidator(0, 9999, edits.Port));
    edits.UserID = Named<QLineEdit>(tab, "DBEditUserID");
    edits.UserID->setMaxLength(40);
    edits.Pass1 = PasswordEdit(tab, "MaskEditPass1");
    edits.Pass2 = PasswordEdit(tab, "MaskEditPass2");
    edits.EmailAddress = Named<QLineEdit>(tab, "DBEditEmailAddress");
    edits.EmailAddress->setMaxLength(60);
    edits.ClearPassword = NamedButton(tab, "ButtonClearPassword", QStringLiteral("C&lear Password"));
    // Installed on the tab itself and handed back in the struct, so that the window can add its
    // own button row below these.
    edits.Layout = new QFormLayout(tab);
    edits.Layout->addRow(QStringLiteral("Your E-mail Host (SMTP):"), edits.Host);
    edits.Layout->addRow(QStringLiteral("E-mail Port:"), edits.Port);
    edits.Layout->addRow(QStringLiteral("Your User ID:"), edits.UserID);
    edits.Layout->addRow(QStringLiteral("Password:"), edits.Pass1);
    edits.Layout->addRow(QStringLiteral("Confirm Password:"), edits.Pass2);
    edits.Layout->addRow(QString(), edits.ClearPassword);
    edits.Layout->addRow(QStringLiteral("Return E-mail Address:"), edits.EmailAddress);
    return edits;
}

void TMailConnectionEdits::Load(TTable &firm) const
{
    const auto text = [&](const char *field) {
        return firm.FieldByName(QLatin1String(field)).AsString();
    };
    Host->setText(text("EMAIL_HOST"));
    Port->setText(text("EMAIL_PORT"));
    UserID->setText(text("EMAIL_ID"));
    EmailAddress->setText(text("EMAIL"));
    Pass1->clear();
    Pass2->clear();
    // The stored password shows itself only through this button: a field of blanks counts as none
    // and leaves it disabled.
    ClearPassword->setEnabled(!text("EMAIL_PW").trimmed().isEmpty());
}

bool TMailConnectionEdits::ClearStoredPassword(TTable &firm) const
{
    try {
        // The edits and the button change only after the store has succeeded, so a failure leaves
        // the window as it was.
        ClearMailPassword(firm);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return false;
    }
    Pass1->clear();
    Pass2->clear();
    ClearPassword->setEnabled(false);
    return true;
}

bool TMailConnectionEdits::ReadPassword(QString &password) const
{
    // The case typed is kept: an upper-cased password would fail every later send.
    Pass1->setText(Pass1->text().trimmed());
    Pass2->setText(Pass2->text().trimmed());
    password = Pass1->text();
    // Both entries are trimmed by now and compared with their case: " Secret1 " agrees with
    // "Secret1", but "secret1" does not and sends the user back to the second edit.
    if (password != Pass2->text() && !password.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Verified password does not match main password."),
                             mtError, {mbOK});
        Pass2->setFocus();
        return false;
    }
    return true;
}

QHBoxLayout *CodeWithListButton(QLineEdit *edit, QToolButton *list)
{
    // The row has no parent yet; the layout it is added to takes it over.
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(list);
    return row;
}
