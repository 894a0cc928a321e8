#pragma once

#include "framework/mdichildform.h"

#include <QObject>

#include <concepts>
#include <utility>

class QWidget;

// The Tag of a control: a number a window gives its controls for its own rules (a panel
// with Tag 99 keeps its own background, say). 0 unless set.
int ComponentTag(const QObject *component);
void SetComponentTag(QObject *component, int tag);

// Applies the font override to the controls of a window: labels, buttons, check and
// radio boxes, group boxes, tab widgets and their pages, memos and tool buttons take the
// override font and size (and lose bold and other styles unless the font is Arial or
// MS San Serif; on Linux an exactly bold one grows by a point), edits take the font, its
// size and the standard control height, grids and combo boxes the font and its size.
// Nothing else is touched, and nothing at all without an override font.
void ApplyFormFont(QWidget *window);

// Run once before every window is created: on Linux without an override, Arial 8.
void PrepareFontOverride();
// The conventions every window gets right after it exists: font override, panel
// backgrounds on tab pages, date and phone masks, the click rule of masked edits, the
// main window's date and list glyphs, the translation of its texts and the main window's
// icon.
void ApplyFormConventions(QWidget *window);

// Frees a window together with its MDI frame.
void DiscardWindow(QWidget *window);

// Creates a window of class T into the given variable and applies the conventions; it
// neither shows nor frees the window. The variable holds the window before the window's
// FormCreate (when it has one) runs, so FormCreate may use it; when FormCreate throws, the
// window is freed, the variable cleared and the error passed on. An MDI child (a
// TMdiChildForm) is put into the main window's MDI area, parked, before FormCreate.
template <class T, class... Args>
T *CreateLocalisedForm(T *&variable, Args &&...args)
{
    PrepareFontOverride();
    variable = new T(std::forward<Args>(args)...);
    if constexpr (std::derived_from<T, TMdiChildForm>)
        AddMDIChild(variable);
    if constexpr (requires(T &window) { window.FormCreate(); }) {
        try {
            variable->FormCreate();
        } catch (...) {
            DiscardWindow(variable);
            variable = nullptr;
            throw;
        }
    }
    ApplyFormConventions(variable);
    return variable;
}
