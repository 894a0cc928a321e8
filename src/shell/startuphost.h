#pragma once

#include "data/fileformhost.h"

// What the practice start-up of the data module asks of the program: messages through the
// message dialogs, the splash window, the main window's caption and font, and the
// maintenance windows.
class TStartupHost : public TFileFormHost
{
public:
    QString Translate(const QString &text) override;
    int ShowMessage(const QString &text, THostMessageKind kind, THostButtons buttons) override;
    void ReleaseSplash() override;
    int ShowRebuildPicker(QList<int> &tags) override;
    void RebuildTables(const QList<int> &tags) override;
    void SetMainCaption() override;
    void SetFontOverride(const QString &name, int size) override;
    void CreatePatientWindow() override;
    void SetStandardFeatures() override;
    void SetProgramMenus() override;
};
