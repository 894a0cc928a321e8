#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// What "Replace Translated Words" asks for.
struct TReplaceRequest
{
    QString Search;  // trimmed before use
    QString Replace; // trimmed before use
    bool CompleteText = false;
    bool WholeWords = false;
};

// The new translation for one row, or nothing when the row stays as it is. The translation
// is trimmed first. Complete text: the whole translation equals the search text in any case.
// Otherwise the first occurrence of the search text in any case is replaced, and with whole
// words only when no letter (A to Z in either case) stands just before or just after it.
// A blank search text changes nothing.
std::optional<QString> ReplacedTranslation(const QString &translation,
                                           const TReplaceRequest &request);

// "Replace Translated Words": asked by the translation window, which reads its fields.
class TReplaceForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TReplaceForm(QWidget *parent = nullptr);

    // Shows the dialog modally; answers 0, or ResultOk after "&OK".
    int ShowModal();
    TReplaceRequest Request() const;

    int ModalResult = 0;
    QLineEdit *EditSearch;
    QLineEdit *EditReplace;
    QCheckBox *CheckBoxComplete;
    QCheckBox *CheckBoxWord;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};
