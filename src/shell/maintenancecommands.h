#pragma once

#include <QList>
#include <QString>

class TMainForm;

// The windows of the data-file maintenance (the rebuild picker, the progress window) and
// the menu's loaders of the program's own lists.
void RegisterMaintenanceForms();

// The menu's maintenance run titled "Rebuild Data Indexes", "Rebuild Data Files",
// "Pack Data" or "Data Encryption", after the main window's refusals.
void RunMaintenanceCommand(TMainForm &main, const QString &title);

// Start-up's repair: the picker with the damaged tables ticked (tags in and out) and the
// rebuild of the ones kept ticked.
int ShowRepairPicker(QList<int> &tags);
void RepairTables(const QList<int> &tags);
