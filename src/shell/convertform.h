#pragma once

#include "data/maintenancerun.h"

#include <QDialog>

class QLabel;

// "FoxPro to Advantage Data Conversion": shown while start-up converts a practice's old
// FoxPro tables, naming the table being converted.
class TConvertForm : public QDialog, public TMaintenanceProgress
{
    Q_OBJECT

public:
    explicit TConvertForm(QWidget *parent = nullptr);

    void ShowTable(const QString &name, const QString &title) override;

    QLabel *Label1; // "Converting data files, please wait."
    QLabel *LabelTable;
};

extern TConvertForm *ConvertForm;
