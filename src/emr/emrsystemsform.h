#pragma once

#include "data/engine/table.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class TFieldBinder;
class TTableModel;

// The main menu's "&Exam Word Lists": the list of exam codes, then the maintenance window on
// the code chosen (or on a new exam).
void OpenExamWordLists();

// "Systems Maintenance": one exam template, its ordered systems with their required marks
// and the four word lists of every system, and the word-list files that carry a template
// to another practice. A fresh instance per use: set ExamCode (blank for a new exam), then
// ShowModal.
class TEMRSystemsForm : public QDialog
{
    Q_OBJECT

public:
    // At most this many words per category: the exam panel's word grid has 17 rows.
    static constexpr int MaxWords = 17;

    // Asks for a new system's code and description ("Edit Lookup Code"); 13 when the user
    // gave them; the lookup-code editor, set when the EMR registers its windows.
    using TSystemCodeEditor =
        std::function<int(QWidget *parent, QString &code, QString &description)>;
    static TSystemCodeEditor EditSystemCode;
    // The file chosen for export (save) or import (open); empty when cancelled. Unset, the
    // platform's file dialog asks.
    using TFileChooser = std::function<QString(QWidget *parent, bool save)>;
    static TFileChooser ChooseFile;

    explicit TEMRSystemsForm(QWidget *parent = nullptr);
    ~TEMRSystemsForm() override;

    int ShowModal();
    void FormShow();
    void FormClose();

    void SetSystemList();
    void SelectSystem(int index);
    void SaveSystemOrder();
    // Gives the words of the table's range LINE 1 to n in their order, each row posted.
    static void RenumberWords(TTable &words);
    // Whether any patient's findings use the system under the exam.
    static bool SystemInUse(const QString &examCode, const QString &systemCode);
    void MoveWordUp();
    void MoveWordDown();
    void ExportWordList();
    void ImportWordList();

    void InsertWordClick();
    void DeleteWordClick();
    void NewSystemClick();
    void DeleteSystemClick();
    void SystemUpClick();
    void SystemDownClick();
    void OKClick();
    // A new word at the end of the category's list; false when the list already holds
    // MaxWords (the row is abandoned without a word).
    bool AppendWord(int category, const QString &word);

    QString ExamCode;
    int CurrentSystem = -1;

    TTable TableExam;
    TTable LookupTable;
    std::array<TTable, 4> TableListCat;

    QLineEdit *DBTextCode;
    QLineEdit *DBEditDesc;
    QLineEdit *DBEdit3; // the exam's print order
    QComboBox *DBComboBoxCategory;
    QCheckBox *DBCheckBox1;
    QListWidget *ListBoxSystems;
    std::array<TDBGrid *, 4> DBGrid{};
    std::array<QPlainTextEdit *, 4> DBMemo{};
    QPushButton *BitBtnInsert;
    QPushButton *BitBtnDelete;
    QPushButton *ButtonMoveUp;
    QPushButton *ButtonMoveDown;
    QPushButton *BitBtnNewSystem;
    QPushButton *BitBtnDeleteSystem;
    QPushButton *ButtonSystemUp;
    QPushButton *ButtonSystemDown;
    QPushButton *BitBtnExport;
    QPushButton *BitBtnImport;
    QPushButton *BitBtnOK;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The category (0 to 3) of the word grid holding the focus; -1 when none does.
    int FocusedCategory() const;
    bool RequireWordGrid(int &category) const;
    void SystemRowChanged();
    void ShowExamKind();
    void ExamKindChosen(int index);
    void FinishCellEdits();
    void PostWords();
    void PostExam();
    void MoveWord(int category, bool up);
    void SelectCurrentWord(int category);
    QString CurrentSystemCode();
    QString ChooseWordListFile(bool save);
    static QString SystemItemText(const QString &code, const QString &description);
    static QString ItemCode(const QString &itemText);

    std::array<TTableModel *, 4> m_models{};
    std::array<TFieldBinder *, 4> m_memoBinders{};
    TFieldBinder *m_examBinder = nullptr;
    bool m_wordsReadOnly = true;
    bool m_shown = false;
    bool m_closed = false;
};
