#pragma once

#include <functional>

class QLineEdit;
class QString;
class TTable;
struct TAutoFillPanel;

// Type-ahead of a plain code edit in the window's panel: the record found in table (asked
// for at each lookup, so a window that outlives the practice's tables never holds stale
// ones; null: no lookup) is offered while the edit is the active control, narrowed by
// typeText as AutoFillLookup takes it; leaving the edit takes the code offered. Attach it
// before the edit's own exit handler.
void AttachAutoFillEdit(QLineEdit *edit, std::function<TTable *()> table, const QString &typeText,
                        int position, const TAutoFillPanel &panel);
