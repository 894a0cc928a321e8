#pragma once

#include "practicefixture.h"

#include "data/fileform.h"
#include "data/globals.h"
#include "testpaths.h"

#include <QTemporaryDir>

#include <memory>

// The practice as the other workstation of a test (this program started again with --child)
// sees it: the program's values put back, the connection the parent asked for, signed on as
// the employee; Form is null when the start-up failed.
class TChildPractice
{
public:
    explicit TChildPractice(const QString &employee)
    {
        ResetProgramValues();
        const TConnectionParams params = TEngineFixture::ChildParams();
        DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                     : m_pgRoot.path())
                   + u'/';
        ProgramFolder = TestDefaultsDir() + u'/';
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrentEmployee = employee;
        Form = std::make_unique<TFileForm>(&m_host);
        Form->SetConnectionParams(params);
        Form->FileFormCreate();
        if (Form->Aborted)
            Form.reset();
    }

    std::unique_ptr<TFileForm> Form;

private:
    QTemporaryDir m_pgRoot;
    TFakeFileFormHost m_host;
};
