#pragma once

#include "framework/mdichildform.h"

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TDrawnListBox;
class TFieldBinder;
class TTable;

// The LABEL flag a form definition posts with this template text: true when a line, its
// blanks outside double quotes removed and its first 13 characters upper-cased, reads
// "[LABELMARGINS"; an empty text keeps the flag it had.
bool LabelSheetFlag(const QString &formData, bool current);

// "Design Custom Form": form and label-sheet definitions (report type "F") as data and
// as template text, on a clone of the report table of its own.
class TCustomFormForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCustomFormForm(QWidget *parent = nullptr);
    ~TCustomFormForm() override;

    // The template line (from 0) the next FormSetup selects; 0 for none.
    int GotoLine = 0;

    // Prepares the window on the definition current in the data module's report table.
    void FormSetup();
    static void FillFormFileList(QStringList &list);

    void Navigate(int step);
    void BitBtnSearchClick();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void ButtonFormClick();

    std::unique_ptr<TTable> TableHeader;

    QTabWidget *PageControl1; // files, line detail and filters
    QComboBox *ComboBoxPrimaryFile;
    TDrawnListBox *ComboBoxIndex;
    std::array<QComboBox *, 5> ComboBoxSecFile{};
    std::array<TDrawnListBox *, 5> ComboBoxSecKey{};
    std::array<QComboBox *, 5> ComboBoxRelFile{};
    std::array<TDrawnListBox *, 5> ComboBoxRelKey{};
    QPlainTextEdit *MemoDetail;
    std::array<TDrawnListBox *, 5> ComboBoxFilterFile{};
    std::array<TDrawnListBox *, 5> ComboBoxFilterField{};
    std::array<TDrawnListBox *, 5> ComboBoxFilterOp{};
    std::array<QLineEdit *, 5> EditFilterValue{};
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *ButtonForm;
    QStatusBar *StatusBar1; // the form's code and description

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void DefinitionBecameCurrent();
    void KeepListsEnabled();
    void StartEditOnPick();
    void RefreshStatus();
    void ShowOperators();
    void StoreOperators(TTable &table);
    void FillFieldBox(TDrawnListBox *list, const QString &file, const QString &field);
    void AttachFieldList(TDrawnListBox *list, QComboBox *file);
    QStringList DefinitionFiles() const;
    bool PostPending();
    QString CurrentCode() const;

    TFieldBinder *m_binder = nullptr; // owned by the window
    bool m_showingOperators = false;
};

extern TCustomFormForm *CustomFormForm;
