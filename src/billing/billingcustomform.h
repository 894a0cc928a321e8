#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
class QTableWidget;
class TTable;

// "Custom Fields": the twenty user fields CUSTOM1 .. CUSTOM20 of one bill, labelled, typed
// and formatted by the practice's custom-field definitions for bills. The opener sets
// DataSource1 to its bill table (standing on the bill, normally in edit), shows the window
// modally and posts the bill itself afterwards.
class TBillingCustomForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int FieldCount = 20;

    explicit TBillingCustomForm(QWidget *parent = nullptr);

    TTable *DataSource1 = nullptr; // not owned

    // Reads the definitions and shows the rows up to the last one with a description.
    void FormShow();
    // The editor of a row's value changed (every keystroke): stores it in the bill.
    void EditorChanged(int row, const QString &text);
    // The edit mask a row's editor takes.
    QString EditMaskOfRow(int row) const;
    int ShownRows() const;

    QTableWidget *StringGrid1; // the custom fields: name and value
    QLabel *LabelNone;
    QPushButton *BitBtnOK;

private:
    class TValueDelegate;
    void StoreValue(TTable &bill, int row, const QString &text);
    struct TDefinition
    {
        QString Desc;
        QString Type = QStringLiteral(" ");
        int Decimals = 0;
    };
    std::array<TDefinition, FieldCount> m_definitions;
};
