#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Electronic File Creation": the name of the electronic file a producer is about to
// write. The result is 13 after "&OK" and 0 otherwise.
class TInsuranceFileForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 13;

    explicit TInsuranceFileForm(QWidget *parent = nullptr);

    QLineEdit *FileNameEdit() const { return m_fileName; }
    // The browse button: a chosen folder replaces the edit's folder, the file name stays.
    void BrowseClick();
    // Shows the dialog modally with the file name; the trimmed name after "&OK", else
    // empty.
    static QString AskFileName(const QString &fileName);

private:
    QLineEdit *m_fileName;
    QPushButton *m_browse;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
