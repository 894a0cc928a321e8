#pragma once

#include "../data/childpractice.h"
#include "../data/fixturehelpers.h"

#include "billing/billnumbering.h"
#include "data/audittrail.h"
#include "data/engine/errors.h"
#include "data/referencetableloader.h"
#include "emr/emrclock.h"
#include "emr/emrform.h"
#include "emr/emrforms.h"
#include "emr/chartspanel.h"
#include "emr/checkinlistpanel.h"
#include "emr/checkinpanel.h"
#include "emr/diagstudiespanel.h"
#include "emr/documentspanel.h"
#include "emr/exampanel.h"
#include "emr/guidancepanel.h"
#include "emr/historypanel.h"
#include "emr/imagespanel.h"
#include "emr/immunpanel.h"
#include "emr/medinputpanel.h"
#include "emr/medspanel.h"
#include "emr/notespanel.h"
#include "emr/pastvisitspanel.h"
#include "emr/planpanel.h"
#include "emr/problempanel.h"
#include "emr/recallpanel.h"
#include "emr/vaccinepanel.h"
#include "emr/vitalspanel.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "shell/maincommands.h"
#include "testpaths.h"

#include <QTemporaryDir>
#include <QtTest>

// A practice for the EMR screen: station 3, the signed-on clinician ANN, the providers DR1
// and jones (stored in lower case), the patient SMITH, JOHN Q, and the clock at 15 June 2007
// 14:30. Rows go in through cursors of their own, past every rule of the data module.
class TEMRFixture
{
public:
    std::unique_ptr<TPracticeFixture> Practice;
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
    QDateTime Now{QDate(2007, 6, 15), QTime(14, 30)};

    // beforeStart runs once the practice's data folder is known, before its start-up.
    bool Start(const std::function<void()> &beforeStart = {})
    {
        Practice = std::make_unique<TPracticeFixture>();
        if (!Practice->Unavailable().isEmpty())
            return false;
        if (beforeStart)
            beforeStart();
        Form = Practice->Start(Host);
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        UseClock();
        SetLockRetryWait([](int) {});
        ResetFormRegistry();
        ResetCommandActions();
        RegisterEMRForms();
        CurrentEmployee = QStringLiteral("ANN");
        Add(*Form->Employee, {{"EMPLOYEE", "ANN"}, {"LASTNAME", "Clerk"}, {"FIRSTNAME", "Ann"},
                              {"ADMIN", PaddedAdmin(QString())}});
        Add(*Form->Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"},
                              {"ADMIN", PaddedAdmin(QString())}});
        Add(*Form->Employee, {{"EMPLOYEE", "jones"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Al"},
                              {"ADMIN", PaddedAdmin(QString())}});
        Add(*Form->Patient, {{"CODE", "SMITH"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JOHN"},
                             {"MIDDLE", "Q"}, {"FULLNAME", "SMITH, JOHN Q"},
                             {"BIRTHDATE", QDate(2005, 3, 5)}, {"CLIENTTYPE", "S"},
                             {"CLIENT", "SMITH"}});
        Add(*Form->Patient, {{"CODE", "DOE"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                             {"FULLNAME", "DOE, JANE"}, {"CLIENTTYPE", "S"}, {"CLIENT", "DOE"}});
        SetFirm({{"DS_SYNC_ID", 3}, {"PRACT_TYPE", "M"}});
        return !Form->Aborted;
    }

    void UseClock()
    {
        SystemDate = Now;
        SetDateClock([this] { return Now.date(); });
        SetEMRClock([this] { return Now; });
        TAuditForm::SetClock([this] { return Now; });
    }

    void Stop()
    {
        SetLockRetryWait({});
        SetEMRClock({});
        TAuditForm::SetClock({});
        SetDateClock({});
        TEMRForm::SwitchPauseHook = nullptr;
        VisionPractice = false;
        MultiUseMode = false;
        CurrentLocation.clear();
        ResetFormRegistry();
        ResetCommandActions();
        Form.reset();
        Practice.reset();
    }

    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    void Clear(TTable &shared) { ClearRows(shared); }

    void SetFirm(const QVariantMap &values) { SetFirstRow(*Form->Firm, values); }

    // A checked-in visit of the patient: its record number.
    qint64 AddVisit(qint64 visit, const QString &patient, const QVariantMap &more = {})
    {
        QVariantMap values{{"VISIT", visit},          {"PATIENT", patient},
                           {"CHECK_IN", "Y"},         {"DATE_IN", Now.date()},
                           {"TIME_IN", 900},          {"EMPLOYEE", "DR1"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        return Add(*Form->Visit, values);
    }

    // The stored visit rows by VISIT, each as its fields' texts.
    QVariantMap Visit(qint64 visit)
    {
        return KeyedRow(*Form->Visit, QStringLiteral("VISIT"), {visit});
    }

    int Count(TTable &shared) { return CountRows(shared); }

    // The guidance table of the guidance cases, loaded the first time: age group 60 with two
    // diet items and a safety one, and a diet item of age group 24.
    bool LoadGuidanceItems()
    {
        if (Form->Database()->TableExists(QStringLiteral("aguide")))
            return true;
        QTemporaryDir folder;
        QFile file(folder.filePath(TReferenceTableLoader::GuidanceFileName()));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("ACTIVE,AGE,SEQUENCE,TYPE,DESC\r\n"
                   "Y,60,1,DIET,Whole grains\r\n"
                   "Y,60,2,DIET,Milk\r\n"
                   "Y,60,3,SAFETY,Booster seat\r\n"
                   "Y,24,1,DIET,Table foods\r\n");
        file.close();
        TReferenceTableLoader loader(*Form->Database(), folder.path() + u'/');
        return loader.LoadGuidanceTable();
    }

    // Security on, ANN holding exactly the features given.
    void SetRights(const QList<int> &features)
    {
        QVERIFY(SetEmployeeRights(*Form->Employee, QStringLiteral("ANN"), features));
        Form->Employee->Refresh();
    }

    void SecurityOff() { SetPracticeSecuritySwitch(false); }

    // The registered screen as the main menu opens it.
    TEMRForm *OpenList()
    {
        EnsureRegisteredForm(97);
        EMRForm->ReleaseOnClose = false;
        EMRForm->FormSetup();
        return EMRForm;
    }

    // A window of its own, created and prepared by the caller's settings.
    TEMRForm *NewWindow(const std::function<void(TEMRForm &)> &settings = {})
    {
        TEMRForm *form = nullptr;
        CreateLocalisedForm(form);
        form->ReleaseOnClose = false;
        if (settings)
            settings(*form);
        form->FormSetup();
        return form;
    }

    void Close(TEMRForm *&form)
    {
        form->ReleaseOnClose = false;
        form->close();
        if (form != EMRForm)
            delete form;
        form = nullptr;
    }

    // Puts the screen's visit table on the row of the visit number.
    static bool GoToVisit(TEMRForm &form, qint64 visit)
    {
        TTable &table = *form.TableVisit;
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(QStringLiteral("VISIT")).AsInteger() == visit)
                return true;
        return false;
    }

    // A second workstation's EMR screen, registered afresh and standing on the visit;
    // nullptr when the visit is not on its list.
    static TEMRForm *ChildScreenOnVisit(qint64 visit)
    {
        ResetFormRegistry();
        RegisterEMRForms();
        EnsureRegisteredForm(97);
        TEMRForm *emr = EMRForm;
        emr->FormSetup();
        return GoToVisit(*emr, visit) ? emr : nullptr;
    }
};
