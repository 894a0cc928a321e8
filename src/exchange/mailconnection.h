#pragma once

#include <QString>

class QFormLayout;
class QLineEdit;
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
    QFormLayout *Layout = nullptr;

    static TMailConnectionEdits Build(QWidget *tab);
    // The practice record's settings shown; the password edits empty (it is never shown).
    void Load(TTable &firm) const;
    // The password as typed (trimmed, its case kept). False when the two entries differ:
    // "Verified password does not match main password." is shown and the second has the
    // focus.
    bool ReadPassword(QString &password) const;
};
