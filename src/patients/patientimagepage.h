#pragma once

#include "patients/patientpage.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TFieldBinder;
class TImageArchive;
class TTable;

// The "Ima&ges" tab of the patient file: the patient's pictures with their category, date
// and notes, filtered by category and dates, with thumbnails when the practice wants them.
class TPatientImagePage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientImagePage(QWidget *parent = nullptr);
    ~TPatientImagePage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void OtherPageLoaded() override;
    void PatientFormClosing() override;

    // Menu commands; the file ones take their file name from the dialog or a caller.
    void AcquireImages();
    void ImportImageFile(const QString &fileName);
    void ExportImageFile(const QString &fileName);
    void PasteImage();
    void CopyImage();
    void DeleteImage();
    void UseStockImage();
    void Zoom();
    void Print();
    void Spelling();
    void Dictate();
    void ThumbnailClick();
    // "&Read Archived Images...": the patient's images of an archive file instead of the
    // practice's, read-only; an old-format file is converted beside itself first.
    void ReadArchive(const QString &fileName);
    // "&Use Production Images".
    void UseProductionImages();
    bool ImageArchiveMode() const { return m_archive != nullptr; }
    // "Template...": a text template expanded for the patient, appended to the image note.
    void TemplateClick();
    // The category lists (lookup type "21"): into the filter, and into the image's row.
    void PickFilterCategory();
    void PickImageCategory();

    // The dictation of the EMR library: the dictated text, or none when the user gave up.
    // Throws when no speech engine can be started; unset means none is installed.
    static std::function<std::optional<QString>(QWidget *owner, const QString &status)>
        DictateHook;
    // The template routine of the EMR library: fills the memo with a template picked by the
    // user and expanded against the patient; false when nothing was inserted.
    static std::function<bool(QWidget *owner, QPlainTextEdit *memo, TTable &patient)>
        TemplateHook;

    QString PatientCode() const;

    TTable *TableImage; // owned, the patient's rows of Images
    TFieldBinder *DSImage;
    QTableWidget *DBCtrlGrid1; // the patient's images, one row each
    QLineEdit *DBEditImageCategory;
    QLineEdit *DBEditImageDate;
    QPlainTextEdit *DBMemoImage;
    QLineEdit *MaskEditImageCategory;
    QLineEdit *MaskEditImageDate1;
    QLineEdit *MaskEditImageDate2;
    QCheckBox *CheckBoxThumbnail;
    QPushButton *BitBtnImage;
    QPushButton *BitBtnImageZoom;
    QPushButton *BitBtnImagePrint;
    QPushButton *BitBtnDictate;
    QPushButton *BitBtnSpellImage;
    QPushButton *BitBtnImageTemplate;
    QPushButton *SpeedButtonImageCategory;
    QPushButton *SpeedButtonFilterCategory;
    QMenu *PopupMenuImage;
    QProgressBar *ProgressArchive; // "Row n of m" while an old archive is converted

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool PostImageEdit();
    // The current row in edit (a row held elsewhere is refused with its message).
    bool EditImageRow();
    void LoadImageGrid();
    void GridSelect(int row);
    void AddImage(const QByteArray &picture, const std::function<void(TTable &)> &more = {});
    void BuildMenu();
    void OpenTableImage();
    // Locks what would write, or find a practice row by patient and sequence, while an
    // archive is shown.
    void ShowArchiveState();
    // An old-format archive converted beside itself, the rows counted on the page; false
    // when the old file cannot be read.
    bool ConvertArchive(const QString &fileName, const QString &archiveName, const QByteArray &key);

    QPointer<TTable> m_patient; // not owned
    QList<qint64> m_recnos;
    bool m_loading = false;
    std::unique_ptr<TImageArchive> m_archive; // while an archive is shown
};
