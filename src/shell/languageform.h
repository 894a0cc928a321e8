#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDataGrid;
class TDataGridModel;
class TFieldBinder;
class TReplaceForm;
class TTable;

// The filter expression of the two "Contains" boxes (already trimmed and lower-cased):
// "'text' $ Lower(English)", "'text' $ Lower(Translate)", joined by " AND "; empty when
// both are empty. A quote inside a text is doubled, so it stays part of the text.
QString LanguageFilterText(const QString &english, const QString &translation);

// "Language Translation": the translation table of the interface language, edited row by
// row, filtered, reindexed and searched and replaced. Works on a table component of its
// own over the run's translation table and connection; the run's table is refreshed when
// the window closes, so windows created afterwards show the edited texts.
class TLanguageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLanguageForm(QWidget *parent = nullptr);
    ~TLanguageForm() override;

    int ShowModal();
    void FormShow();

    void ButtonFilterClick();
    void ButtonDeleteClick();
    void ButtonReindexClick();
    void ButtonReplaceClick();
    void BitBtnCloseClick();

    // Shows the replace dialog; tests answer it. Unset, the dialog's own ShowModal.
    std::function<int(TReplaceForm &form)> RunReplaceForm;

    std::unique_ptr<TTable> Table1; // the language's translation table
    TDataGridModel *DSTable1; // Table1's English and translation columns
    TDataGrid *DBGrid1; // the translations
    QPlainTextEdit *DBMemo1; // the current translation's note
    TFieldBinder *Binder;
    QLineEdit *EditEnglish;
    QLineEdit *EditTranslate;
    QLineEdit *EditFilter;
    QPushButton *ButtonFilter;
    QPushButton *ButtonDelete;
    QPushButton *ButtonReindex;
    QPushButton *ButtonReplace;
    QPushButton *BitBtnClose;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool PostPending();
    void FilterOff();
    void ReplaceAll(const TReplaceForm &form);
};

// Opens the window for the main menu's "Lang&uage Translation".
void OpenLanguageTranslation();
