#pragma once

#include <QDialog>

class QLineEdit;
class TTemplateEditor;

// "Go to Line Number" in a template editor.
class TSearchLineForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchLineForm(TTemplateEditor *editor, QWidget *parent = nullptr);

    void BitBtnOKClick();

    QLineEdit *MaskEdit1; // the line number

private:
    TTemplateEditor *m_editor; // not owned
};
