#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TFieldBinder;
class TTable;

// The UB92 data of one bill: what the institutional claim needs beyond the bill itself
// (type of bill, statement period, days, admission, condition, occurrence, span and value
// codes, procedures, remarks). One UB92 row per bill, made by the first entry; a bill
// nobody typed anything for keeps none. The opener sets Invoice and CaptionText and shows
// it modally.
class TUB92Form : public QDialog
{
    Q_OBJECT

public:
    explicit TUB92Form(QWidget *parent = nullptr);
    ~TUB92Form() override;

    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    // The edit of a UB92 field; nullptr for a field the window does not show.
    QLineEdit *FieldEdit(const QString &fieldName) const { return m_edits.value(fieldName); }

    qint64 Invoice = 0;
    QString CaptionText;

    TTable *TableUB92; // owned; the bill's row
    TFieldBinder *DSUB92;

    QTabWidget *PageControl1; // the UB-92 fields' pages
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *AddPage(const char *name, const QString &caption);
    QLineEdit *AddEdit(QWidget *page, const QString &field, bool date, bool dateKeys);
    // Puts the bill's row into edit, or starts it when the bill has none; false when the
    // engine refused (shown).
    bool StartEntry();

    QHash<QString, QLineEdit *> m_edits;
    bool m_shown = false;
};
