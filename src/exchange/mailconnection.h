#pragma once

#include <QString>

class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TTable;

// The connection edits both mail windows carry on a tab of their own: the host, port, user,
// the password typed twice and the return address, in that order with their captions.
struct TMailConnectionEdits
{
    QLineEdit *Host = nullptr;
    QLineEdit *Port = nullptr;
    QLineEdit *UserID = nullptr;
    QLineEdit *Pass1 = nullptr;
    QLineEdit *Pass2 = nullptr;
    QLineEdit *EmailAddress = nullptr;
    // Removes the stored password, so that mail goes without authentication; enabled while
    // one is stored.
    QPushButton *ClearPassword = nullptr;
    QFormLayout *Layout = nullptr;

    static TMailConnectionEdits Build(QWidget *tab);
    // The practice record's settings shown; the password edits empty (it is never shown).
    void Load(TTable &firm) const;
    // The password as typed (trimmed, its case kept). False when the two entries differ:
    // "Verified password does not match main password." is shown and the second has the
    // focus.
    bool ReadPassword(QString &password) const;
    // ClearPassword's work on the practice record, which must be in edit (the caller posts
    // it): the stored password removed, the two password edits emptied. False, with the
    // error shown, when the store could not be changed.
    bool ClearStoredPassword(TTable &firm) const;
};

// A code edit with its list button beside it, as the mail and memo windows show their
// recipient, provider and employee codes.
QHBoxLayout *CodeWithListButton(QLineEdit *edit, QToolButton *list);
