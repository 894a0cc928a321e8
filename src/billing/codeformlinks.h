#pragma once

#include <QString>

class QWidget;

// The windows of other parts of billing that the billing code window opens: the creation
// and deletion of whole fee schedules and the product category list.

// Opens the window that creates a fee schedule; true, with the code entered there, when a
// schedule was created.
bool CodeFormCreateFeeSchedule(QWidget *parent, QString &createdCode);
// Opens the window that deletes a fee schedule on the given schedule (never the standard
// one, which the caller refuses); true when it was deleted.
bool CodeFormDeleteFeeSchedule(QWidget *parent, const QString &code);
// Opens the product category list on the text; true when a category was chosen, with its
// code.
bool CodeFormPickProduct(QWidget *parent, const QString &text, QString &chosen);
