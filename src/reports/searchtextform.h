#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TTemplateEditor;

// "Search and Replace" over a template editor: upper-case comparison from a position on,
// without wrapping to the top.
class TSearchTextForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchTextForm(TTemplateEditor *editor, QWidget *parent = nullptr);

    // Where the next search starts, a position in the whole text counted from 1.
    int SearchPosition = 1;
    // Told after each search or replacement, so the window can show the caret.
    std::function<void()> OnStatus;

    void FormShow();
    void SearchClick();
    void ReplaceClick();

    QLineEdit *EditSearch;
    QLineEdit *EditReplace;
    QCheckBox *CheckBoxTop;
    QCheckBox *CheckBoxCurrent;
    QPushButton *ButtonSearch;
    QPushButton *ButtonReplace;
    QPushButton *ButtonClose;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Selects the next occurrence from the search position; false when there is none.
    bool FindNext();

    TTemplateEditor *m_editor; // not owned
};
