/*
 * Builds a patient code field with its list button and wires both to the patient data. Typing runs
 * a type-ahead lookup on the shared Patient table, and finishing the edit goes to AutoFillAccept
 * with the same panel. The button and F5 lead to one pick, which copies the code of the row the
 * list leaves current.
 */
#include "patients/hipaapatientedit.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "patients/patientlist.h"

#include <QKeyEvent>
#include <QToolButton>

namespace {

class TF5Filter : public QObject
{
public:
    TF5Filter(QObject *parent, std::function<void()> pick)
        : QObject(parent), m_pick(std::move(pick))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            m_pick();
            // Returning true consumes the key press, so F5 does not also reach the edit.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};

} // namespace

void AttachF5(QWidget *edit, const std::function<void()> &pick)
{
    // The edit is the filter's parent, so it deletes the filter with itself.
    edit->installEventFilter(new TF5Filter(edit, pick));
}

THipaaPatientEdit THipaaPatientEdit::Create(QWidget *window, const TAutoFillPanel &panel)
{
    THipaaPatientEdit result;
    result.Edit = new TMaskEdit(window);
    result.Edit->setObjectName(QStringLiteral("MaskEditPatient"));
    result.Edit->SetEditMask(QStringLiteral(">ccccccccccccccc"));
    result.Button = new QToolButton(window);
    result.Button->setObjectName(QStringLiteral("SpeedButtonPatient"));
    result.Button->setToolTip(QStringLiteral("Patient List"));
    TMaskEdit *edit = result.Edit;
    // textEdited fires for typing only, so the setText in PickPatient starts no lookup. The panel
    // is captured by copy, so the connection does not depend on the caller's object.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, panel](const QString &text) {
        if (!FileForm)
            return;
        // A database error is shown here because exceptions must not escape into Qt's event
        // handling.
        try {
            AutoFillLookup(edit, FileForm->Patient, text, afRight, panel);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [edit, panel] { AutoFillAccept(edit, panel.PanelAutoFill); });
    QObject::connect(result.Button, &QToolButton::clicked, edit, [edit] { PickPatient(edit); });
    AttachF5(edit, [edit] { PickPatient(edit); });
    return result;
}

bool THipaaPatientEdit::PickPatientRow(const QString &searchText)
{
    EnsureRegisteredForm(70);
    if (!PatientList || !FileForm)
        return false;
    return ShowPatientList(PatientList, searchText.trimmed(), 0) == 13;
}

bool THipaaPatientEdit::PickPatient(QLineEdit *edit)
{
    if (!PickPatientRow(edit->text()))
        return false;
    // Reads the shared cursor where the list left it, so nothing may move it between the pick and
    // this line.
    edit->setText(FileForm->Patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed());
    return true;
}
