#include "clinical/labreviewform.h"

#include "clinical/formlabdetail.h"
#include "clinical/labchanges.h"
#include "clinical/laborderrules.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/windowplacement.h"
#include "framework/rtftextdocument.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

// The highest patient code the list reaches when it lists every patient.
const QString AllPatients = QStringLiteral("zzz");

// About a screen: the labs listed when the list opens, and each time the user reaches its
// last row; a taller list reads on until its rows fill it. A practice holds thousands of
// unreviewed labs, mostly other clinicians' patients', whose patients are read to tell,
// and reading more than a screen before the window shows keeps the clinician waiting.
constexpr int ScreenRows = 30;
// At most this many labs are read before their patients are (one statement per batch).
constexpr int MostRows = 500;

} // namespace

QString LabTypeText(const QString &type)
{
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("C"), QStringLiteral("Chemistry")},
        {QStringLiteral("H"), QStringLiteral("Hematology")},
        {QStringLiteral("M"), QStringLiteral("Microbiology")},
        {QStringLiteral("P"), QStringLiteral("Pathology")},
        {QStringLiteral("R"), QStringLiteral("Radiology")},
        {QStringLiteral("L"), QStringLiteral("Consultant Reports")}};
    for (const auto &[code, word] : words)
        if (type.trimmed() == code)
            return word;
    return QStringLiteral("Other Labs");
}

TLabReviewForm::TLabReviewForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LabReviewForm"));
    setWindowTitle(TranslateText(QStringLiteral("Review Lab Results")));

    DBGrid1 = Named<TStringGrid>(this, "DBGrid1");
    DBGrid1->setColumnCount(5);
    DBGrid1->setHorizontalHeaderLabels({TranslateText(QStringLiteral("Date")),
                                        TranslateText(QStringLiteral("Name")),
                                        TranslateText(QStringLiteral("Abnormal")),
                                        TranslateText(QStringLiteral("Lab Type")),
                                        TranslateText(QStringLiteral("Review Status"))});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    // A result is one line of the list: a long name is cut, never wrapped into the row below.
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Name two shares, the others one each.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBRichEdit1 = Named<QTextEdit>(this, "DBRichEdit1");
    DBRichEdit1->setReadOnly(true);
    DBRichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtnReviewed = NamedButton(this, "BitBtnReviewed", TranslateText(QStringLiteral("&Reviewed")));
    BitBtnDetail = NamedButton(this, "BitBtnDetail", TranslateText(QStringLiteral("&Detail")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    CheckBoxWordWrap = Named<QCheckBox>(this, "CheckBoxWordWrap");
    CheckBoxWordWrap->setText(TranslateText(QStringLiteral("&Word Wrap")));
    CheckBoxWordWrap->setChecked(true);
    CheckBoxShowAll = Named<QCheckBox>(this, "CheckBoxShowAll");
    CheckBoxShowAll->setText(TranslateText(QStringLiteral("&Show All")));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(DBGrid1);
    splitter->addWidget(DBRichEdit1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxWordWrap);
    buttons->addWidget(CheckBoxShowAll);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnReviewed, BitBtnDetail, BitBtnClose, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(DBGrid1, &QTableWidget::currentCellChanged, this, &TLabReviewForm::RowChanged);
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > 0 && value >= DBGrid1->verticalScrollBar()->maximum())
            ReadMore(ScreenRows);
    });
    DBGrid1->viewport()->installEventFilter(this);
    connect(BitBtnReviewed, &QPushButton::clicked, this, &TLabReviewForm::ReviewedClick);
    connect(BitBtnDetail, &QPushButton::clicked, this, &TLabReviewForm::DetailClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    ConnectHelpButton(BitBtnHelp);
    connect(CheckBoxShowAll, &QCheckBox::toggled, this, &TLabReviewForm::RefreshList);
    connect(CheckBoxWordWrap, &QCheckBox::toggled, this, [this](bool wrap) {
        DBRichEdit1->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
}

TLabReviewForm::~TLabReviewForm() = default;

TLabReviewForm *TLabReviewForm::Create()
{
    TLabReviewForm *form = nullptr;
    return CreateLocalisedForm(form);
}

TLabReviewForm *TLabReviewForm::Open(const QString &patient)
{
    TLabReviewForm *form = Create();
    if (!patient.isEmpty())
        form->SetPatient(patient);
    form->FormSetup();
    return form;
}

void TLabReviewForm::SetPatient(const QString &patient)
{
    m_patient = patient.trimmed();
}

void TLabReviewForm::FormSetup()
{
    DBGrid1->setEnabled(false);
    CloneTableSettings(TableLabs, *FileForm->Labs);
    TableLabs.Open();
    CloneTableSettings(m_patients, *FileForm->Patient);
    m_patients.Open();
    m_patients.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(m_tasks, *FileForm->Task);
    m_tasks.Open();
    TableLabs.SetIndexName(QStringLiteral("STATUS"));
    TableLabs.SetRange({false, m_patient}, {false, m_patient.isEmpty() ? AllPatients : m_patient});
    CloneTableSettings(m_walk, TableLabs);
    m_walk.Open();
    m_walk.SetIndexName(QStringLiteral("STATUS"));
    m_walk.SetRange({false, m_patient}, {false, m_patient.isEmpty() ? AllPatients : m_patient});
    m_walk.SetReadAhead(ScreenRows);
    DBGrid1->setEnabled(true);
    RefreshList();
    // The list takes the working area, so its columns have room for whole names.
    FitFormToScreen(this);
    ShowMDIChild(this);
    raise();
    DBGrid1->setFocus();
}

bool TLabReviewForm::PatientOnFile(const QString &patient)
{
    return !patient.isEmpty() && m_patients.FindKey({patient});
}

bool TLabReviewForm::Shown(const QString &orderedBy, const TPatientNames *patient) const
{
    if (orderedBy == CurrentEmployee || !patient || CheckBoxShowAll->isChecked())
        return true;
    return patient->Provider.isEmpty() || patient->Provider == CurrentEmployee;
}

QString TLabReviewForm::NameOf(const QString &patient, const TPatientNames *names)
{
    const QString code = QStringLiteral(" (") + patient + u')';
    if (!names)
        return code;
    return names->Last + QStringLiteral(", ") + names->First + QStringLiteral(", ")
           + names->Middle + code;
}

bool TLabReviewForm::RowShown(TTable &labs)
{
    const QString patient = Text(labs, "PATIENT");
    if (!PatientOnFile(patient))
        return Shown(Text(labs, "ORDERBY"), nullptr);
    const TPatientNames names{QString(), QString(), QString(), Text(m_patients, "PROVIDER")};
    return Shown(Text(labs, "ORDERBY"), &names);
}

QString TLabReviewForm::NameText(const QString &patient)
{
    if (!PatientOnFile(patient))
        return NameOf(patient, nullptr);
    const TPatientNames names{Text(m_patients, "LASTNAME"), Text(m_patients, "FIRSTNAME"),
                              Text(m_patients, "MIDDLE"), QString()};
    return NameOf(patient, &names);
}

QHash<QString, TLabReviewForm::TPatientNames>
TLabReviewForm::ReadPatients(const QStringList &codes)
{
    QList<QVariantList> keys;
    keys.reserve(codes.size());
    for (const QString &code : codes)
        keys << QVariantList{code};
    const int code = m_patients.FieldByName(QStringLiteral("CODE")).Index();
    const int last = m_patients.FieldByName(QStringLiteral("LASTNAME")).Index();
    const int first = m_patients.FieldByName(QStringLiteral("FIRSTNAME")).Index();
    const int middle = m_patients.FieldByName(QStringLiteral("MIDDLE")).Index();
    const int provider = m_patients.FieldByName(QStringLiteral("PROVIDER")).Index();
    QHash<QString, TPatientNames> found;
    for (const QVariantList &row : m_patients.LookupKeys(QStringLiteral("CODE"), keys)) {
        const auto text = [&row](int field) { return row.at(field).toString().trimmed(); };
        found.insert(text(code), {text(last), text(first), text(middle), text(provider)});
    }
    return found;
}

void TLabReviewForm::RefreshList()
{
    if (!TableLabs.Active())
        return;
    const qint64 keep = CurrentLab();
    // As many rows as were listed, so that the user's place is listed again.
    const int rows = std::max(ScreenRows, int(m_listed.size()));
    m_listed.clear();
    DBGrid1->setRowCount(0);
    m_walk.First();
    m_atEnd = m_walk.Eof();
    ReadMore(rows);
    const int keepRow = std::max(0, int(m_listed.indexOf(keep)));
    if (!m_listed.isEmpty()) {
        // The row is shown once, below, whether or not the grid's current cell moves.
        const QSignalBlocker quiet(DBGrid1);
        DBGrid1->setCurrentCell(keepRow, 0);
    }
    RowChanged();
}

void TLabReviewForm::ReadMore(int rows)
{
    if (m_reading || m_atEnd)
        return;
    const QScopedValueRollback reading(m_reading, true);

    // A batch of labs of the range first, then their patients at once.
    struct TListedLab
    {
        qint64 RecNo = 0;
        QString Patient;
        QString OrderedBy;
        QString Type;
        QDate Date;
        bool Abnormal = false;
    };
    const QString notReviewed = TranslateText(QStringLiteral("Not Reviewed"));
    const QString abnormalText = TranslateText(QStringLiteral("True"));
    DBGrid1->setUpdatesEnabled(false);
    const auto updates = qScopeGuard([this] { DBGrid1->setUpdatesEnabled(true); });
    for (int shown = 0; shown < rows && !m_atEnd;) {
        const int batch = std::clamp(rows - shown, ScreenRows, MostRows);
        QList<TListedLab> labs;
        QStringList patients;
        QSet<QString> asked;
        for (; !m_walk.Eof() && labs.size() < batch; m_walk.Next()) {
            TListedLab lab{m_walk.RecNo(), Text(m_walk, "PATIENT"), Text(m_walk, "ORDERBY"),
                           Text(m_walk, "TYPE"), Field(m_walk, "DATE").AsDate(),
                           Field(m_walk, "ABNORMAL").AsBoolean()};
            if (!lab.Patient.isEmpty() && !asked.contains(lab.Patient)) {
                asked.insert(lab.Patient);
                patients << lab.Patient;
            }
            labs << std::move(lab);
        }
        m_atEnd = m_walk.Eof();
        const QHash<QString, TPatientNames> names = ReadPatients(patients);
        for (const TListedLab &lab : std::as_const(labs)) {
            const auto known = names.constFind(lab.Patient);
            const TPatientNames *patient = known != names.constEnd() ? &*known : nullptr;
            if (!Shown(lab.OrderedBy, patient))
                continue;
            ++shown;
            const int row = DBGrid1->rowCount();
            m_listed << lab.RecNo;
            DBGrid1->insertRow(row);
            const QStringList cells{
                lab.Date.isValid() ? lab.Date.toString(QStringLiteral("MM/dd/yyyy")) : QString(),
                NameOf(lab.Patient, patient).left(30), lab.Abnormal ? abnormalText : QString(),
                TranslateText(LabTypeText(lab.Type)), notReviewed};
            for (int column = 0; column < cells.size(); ++column) {
                auto *item = new QTableWidgetItem(cells[column]);
                // Every listed lab is unreviewed, so an abnormal one is always red.
                if (lab.Abnormal)
                    item->setForeground(Qt::red);
                DBGrid1->setItem(row, column, item);
            }
        }
    }
}

bool TLabReviewForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Resize)
        FillView();
    return QWidget::eventFilter(watched, event);
}

void TLabReviewForm::FillView()
{
    const int rowHeight = std::max(1, DBGrid1->verticalHeader()->defaultSectionSize());
    const int fits = DBGrid1->viewport()->height() / rowHeight + 1;
    if (m_atEnd || DBGrid1->rowCount() >= fits)
        return;
    try {
        ReadMore(fits - DBGrid1->rowCount());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TLabReviewForm::ReadMoreAtEnd()
{
    const int row = DBGrid1->currentRow();
    if (row >= 0 && row + 1 >= DBGrid1->rowCount())
        ReadMore(ScreenRows);
}

qint64 TLabReviewForm::CurrentLab() const
{
    const int row = DBGrid1->currentRow();
    return row >= 0 && row < m_listed.size() ? m_listed[row] : 0;
}

void TLabReviewForm::RowChanged()
{
    ReadMoreAtEnd();
    const qint64 lab = CurrentLab();
    if (lab <= 0 || !TableLabs.GotoRecord(lab)) {
        BitBtnReviewed->setEnabled(false);
        DBRichEdit1->clear();
        StatusBar1->clear();
        return;
    }
    BitBtnReviewed->setEnabled(PatientOnFile(Text(TableLabs, "PATIENT")));
    ShowStoredRichText(*DBRichEdit1, Field(TableLabs, "NOTES").AsString());
    StatusBar1->setText(NameText(Text(TableLabs, "PATIENT")));
}

void TLabReviewForm::ReviewedClick()
{
    const qint64 lab = CurrentLab();
    if (lab <= 0) {
        TranslatedMessageDlg(QStringLiteral("No un-reviewed labs on file."), mtError, mbOK);
        return;
    }
    if (!TableLabs.GotoRecord(lab))
        return;
    TableLabs.Edit();
    try {
        Field(TableLabs, "REVIEWED").SetAsBoolean(true);
        Field(TableLabs, "REV_DR").SetAsString(CurrentEmployee);
        Field(TableLabs, "REV_DATE").SetAsDate(LabNow().date());
        TableLabs.Post();
    } catch (...) {
        TableLabs.Cancel();
        throw;
    }
    TLabChanges::Announce();
    RefreshList();
}

void TLabReviewForm::DetailClick()
{
    const qint64 lab = CurrentLab();
    if (lab <= 0) {
        TranslatedMessageDlg(QStringLiteral("No records on file to edit."), mtError, mbOK);
        return;
    }
    if (!HasClearance(78)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to modify."), mtError, mbOK);
        return;
    }
    TFormLabDetail *detail = TFormLabDetail::Create();
    try {
        detail->ShowLab(windowTitle(), lab);
    } catch (...) {
        DiscardWindow(detail);
        throw;
    }
    QPointer<TLabReviewForm> self(this);
    detail->OnClosed = [self] {
        if (self)
            self->DetailClosed();
    };
}

void TLabReviewForm::DetailClosed()
{
    RefreshList();
}

void TLabReviewForm::CloseReviewTasks(const QString &employee)
{
    if (!m_tasks.Active()) {
        CloneTableSettings(m_tasks, *FileForm->Task);
        m_tasks.Open();
    }
    m_tasks.SetIndexName(QStringLiteral("EMPLOYEE"));
    m_tasks.SetRange({employee}, {employee});
    for (m_tasks.First(); !m_tasks.Eof(); m_tasks.Next()) {
        if (Text(m_tasks, "REFTYPE") != u"L" || Text(m_tasks, "DONE") == u"Y")
            continue;
        m_tasks.Edit();
        Field(m_tasks, "DONE").SetAsString(QStringLiteral("Y"));
        Field(m_tasks, "REMINDER").SetAsString(QStringLiteral("N"));
        m_tasks.Post();
    }
    m_tasks.CancelRange();
}

void TLabReviewForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    try {
        CloseReviewTasks(CurrentEmployee);
    } catch (const EDatabaseError &error) {
        // A task held elsewhere stays open; the window still goes.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}
