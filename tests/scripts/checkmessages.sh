#!/usr/bin/env bash
# The message check passes a tree whose boxes are all in windows, in window-side prompts, in
# the listed window glue and in the framework, and fails, naming file and line, on a box
# planted in a rule file, also one that names widgets without being a window.
set -u
check="$1/scripts/checkmessages"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/framework" "$tree/src/schedule" "$tree/src/clinical"

# The framework's seam opens the box itself.
printf 'int TranslatedMessageDlg(const QString &text)\n{\n    QMessageBox box;\n    return box.exec();\n}\n' \
    >"$tree/src/framework/messagedlg.cpp"
# A window base of the tree; a window two steps from QWidget, its header naming it.
printf 'class TMdiChildForm : public QWidget\n{\n};\n' >"$tree/src/framework/mdichildform.h"
printf 'class TDayForm final : public TMdiChildForm\n{\n};\n' >"$tree/src/schedule/dayform.h"
printf '#include "schedule/dayform.h"\nvoid TDayForm::Refuse()\n{\n    TranslatedMessageDlg(text, mtError, mbOK);\n}\n' \
    >"$tree/src/schedule/dayform.cpp"
# The window side of a prompts interface, in a file of its own.
printf 'class TBoxPrompts : public TScheduleGridPrompts\n{\n    void Tell(const QString &e) override { TranslatedMessageDlg(e, mtError, mbOK); }\n};\n' \
    >"$tree/src/schedule/boxprompts.cpp"
# A rule that returns what happened; its comment, its string and its event loop open nothing.
cat >"$tree/src/clinical/importrun.cpp" <<'CODE'
#include <QMessageBox>
// Was TranslatedMessageDlg(text, mtError, mbOK); now the window shows it.
/* QFileDialog::getOpenFileName(); */
QString Run()
{
    QEventLoop loop;
    loop.exec();
    return QStringLiteral("ShowModal() is the window's");
}
CODE

out="$("$check" "$tree" 2>&1)" || { echo "a tree with its boxes in windows was refused: $out"; exit 1; }
[ -z "$out" ] || { echo "a clean tree printed: $out"; exit 1; }

# A box planted in the rule.
printf 'void Refuse()\n{\n    if (QMessageBox::question(nullptr, t, t) == QMessageBox::Yes)\n        return;\n}\n' \
    >>"$tree/src/clinical/importrun.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "a box in a rule file passed"; exit 1; }
grep -qx 'src/clinical/importrun.cpp:12: a message box or modal dialog in a file that holds no window (return what happened, or ask through a prompts interface)' <<<"$out" ||
    { echo "the planted box was not named: $out"; exit 1; }
[ "$(wc -l <<<"$out")" -eq 1 ] || { echo "more than the planted box was named: $out"; exit 1; }

# A modal run of a window's own, and the prompts implementation once it names no Prompts.
printf 'void Remind()\n{\n    form->ShowModal();\n}\n' >"$tree/src/clinical/importrun.cpp"
sed -i 's/TScheduleGridPrompts/TScheduleGridAnswers/' "$tree/src/schedule/boxprompts.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "a modal run in a rule file passed"; exit 1; }
grep -q '^src/clinical/importrun.cpp:3: ' <<<"$out" || { echo "the modal run was not named: $out"; exit 1; }
grep -q '^src/schedule/boxprompts.cpp:3: ' <<<"$out" ||
    { echo "a box outside the window side of a prompts interface was not named: $out"; exit 1; }

# File dialogs: the program's own in the framework derives from Qt's and makes one; a window
# uses it. Qt's own, used directly, fails even in a window or in the framework.
printf 'class TFileDialog : public QFileDialog\n{\n};\n' >"$tree/src/framework/filedialog.h"
printf 'QString ChooseFileToOpen(QWidget *p)\n{\n    TFileDialog dialog(p);\n    return QFileDialog::getOpenFileName(p);\n}\n' \
    >"$tree/src/framework/filedialog.cpp"
printf 'void TDayForm::Attach()\n{\n    TFileDialog dialog(this);\n    dialog.setFileMode(QFileDialog::ExistingFile);\n    ExecModalDialog(dialog);\n}\n' \
    >"$tree/src/schedule/dayform.cpp"
rm "$tree/src/clinical/importrun.cpp"
sed -i 's/TScheduleGridAnswers/TScheduleGridPrompts/' "$tree/src/schedule/boxprompts.cpp"
out="$("$check" "$tree" 2>&1)" || { echo "the program's own file dialog was refused: $out"; exit 1; }
for planted in '    QFileDialog dialog(this);' '    auto *d = new QFileDialog(this);' \
               '    const QString f = QFileDialog::getSaveFileName(this);'; do
    printf 'void TDayForm::Export()\n{\n%s\n}\n' "$planted" >"$tree/src/schedule/dayexport.cpp"
    cp "$tree/src/schedule/dayexport.cpp" "$tree/src/framework/notes.cpp"
    out="$("$check" "$tree" 2>&1)" && { echo "a direct file dialog passed: $planted"; exit 1; }
    for file in src/schedule/dayexport.cpp src/framework/notes.cpp; do
        grep -qx "$file:3: a QFileDialog used directly (use TFileDialog, ChooseFileToOpen, ChooseFileToSave or BrowseForFolder: framework/filedialog.h)" <<<"$out" ||
            { echo "the direct file dialog in $file was not named: $out"; exit 1; }
    done
    [ "$(wc -l <<<"$out")" -eq 2 ] || { echo "more than the direct file dialogs were named: $out"; exit 1; }
done
rm "$tree/src/schedule/dayexport.cpp" "$tree/src/framework/notes.cpp"
# The program's own file dialog is a dialog still: a rule file does not ask through it.
printf 'QString Pick()\n{\n    return ChooseFileToOpen(nullptr);\n}\n' >"$tree/src/clinical/importrun.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "a file dialog in a rule file passed"; exit 1; }
grep -q '^src/clinical/importrun.cpp:3: a message box' <<<"$out" ||
    { echo "the file dialog in a rule file was not named: $out"; exit 1; }

# The rest starts again from a clean tree.
printf 'QString Run()\n{\n    return {};\n}\n' >"$tree/src/clinical/importrun.cpp"
sed -i 's/TScheduleGridAnswers/TScheduleGridPrompts/' "$tree/src/schedule/boxprompts.cpp"
out="$("$check" "$tree" 2>&1)" || { echo "the clean tree was refused: $out"; exit 1; }

# A rule that builds a button and beeps is no window: the real claim run, a box planted in it.
mkdir -p "$tree/src/claims"
cp "$1/src/claims/claimrun.cpp" "$1/src/claims/claimrun.h" "$tree/src/claims/"
grep -q 'QPushButton' "$tree/src/claims/claimrun.cpp" ||
    echo 'void Raise(QPushButton *button) { button->raise(); }' >>"$tree/src/claims/claimrun.cpp"
out="$("$check" "$tree" 2>&1)" || { echo "the claim run as it is was refused: $out"; exit 1; }
printf 'void TClaimRun::Warn()\n{\n    QApplication::beep();\n    QMessageBox::warning(nullptr, t, t);\n}\n' \
    >>"$tree/src/claims/claimrun.cpp"
line=$(($(wc -l <"$tree/src/claims/claimrun.cpp") - 1))
out="$("$check" "$tree" 2>&1)" && { echo "a box in the claim run passed"; exit 1; }
[ "$out" = "src/claims/claimrun.cpp:$line: a message box or modal dialog in a file that holds no window (return what happened, or ask through a prompts interface)" ] ||
    { echo "the box planted in the claim run was not named alone at line $line: $out"; exit 1; }
rm -r "$tree/src/claims"

# A window's member defined with its constructor's initialisers, and the window side of a
# prompts interface defined member by member, hold windows; a call of a window's function
# does not make a rule one.
printf 'class TBoxAnswers : public TScheduleGridPrompts\n{\n    void Tell(const QString &e) override;\n};\n' \
    >"$tree/src/schedule/boxanswers.h"
printf 'void TBoxAnswers::Tell(const QString &e)\n{\n    TranslatedMessageDlg(e, mtError, mbOK);\n}\n' \
    >"$tree/src/schedule/boxanswers.cpp"
printf 'TDayForm::TDayForm(QWidget *parent) : TMdiChildForm(parent)\n{\n    ShowPlainMessage(t);\n}\n' \
    >"$tree/src/schedule/dayformstart.cpp"
printf 'void Remind(TDayForm &form)\n{\n    if (TDayForm::Busy(form)) {\n        ShowPlainMessage(t);\n    }\n}\n' \
    >"$tree/src/clinical/importrun.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "a box beside a call of a window passed"; exit 1; }
[ "$out" = "src/clinical/importrun.cpp:4: a message box or modal dialog in a file that holds no window (return what happened, or ask through a prompts interface)" ] ||
    { echo "only the rule's box should be named: $out"; exit 1; }
rm "$tree/src/clinical/importrun.cpp"

# Listed window glue may open boxes; once it opens none it has to leave the list.
mkdir -p "$tree/src/shell"
printf 'void Compress()\n{\n    form->ShowModal();\n}\n' >"$tree/src/shell/maintenancecommands.cpp"
out="$("$check" "$tree" 2>&1)" || { echo "listed window glue was refused: $out"; exit 1; }
printf 'void Compress()\n{\n}\n' >"$tree/src/shell/maintenancecommands.cpp"
out="$("$check" "$tree" 2>&1)" && { echo "a listed file without a box passed"; exit 1; }
grep -q '^src/shell/maintenancecommands.cpp: opens no box or dialog any more' <<<"$out" ||
    { echo "the stale entry was not named: $out"; exit 1; }
rm "$tree/src/shell/maintenancecommands.cpp"

# Dialogs run past the seam: a window's own exec(), one of a dialog it made, a static input
# dialog. A menu's popup, an event loop and the application's loop show no dialog.
printf 'class TDayPick : public QDialog\n{\n};\n' >"$tree/src/schedule/daypick.h"
cp "$tree/src/schedule/daypick.h" "$tree/src/schedule/dayrun.h"
cat >"$tree/src/schedule/daypick.cpp" <<'CODE'
int TDayPick::ShowModal()
{
    QMenu menu(this);
    menu.exec();
    auto *wait = new QEventLoop(this);
    wait->exec();
    return ExecModalDialog(*this) + QApplication::exec();
}
CODE
out="$("$check" "$tree" 2>&1)" || { echo "dialogs through the seam were refused: $out"; exit 1; }
seam='a dialog run past the seam (show it through ExecModalDialog: framework/dialogseam.h)'
for planted in '    return exec();' '    return picker->exec();' '    return QDialog::exec();' \
               '    return QInputDialog::getText(this, t, t).size();' \
               '    return QColorDialog::getColor(Qt::white, this).value();'; do
    printf 'int TDayPick::Pick()\n{\n%s\n}\n' "$planted" >"$tree/src/schedule/dayrun.cpp"
    cp "$tree/src/schedule/dayrun.cpp" "$tree/src/framework/dialoghelp.cpp"
    out="$("$check" "$tree" 2>&1)" && { echo "a dialog past the seam passed: $planted"; exit 1; }
    for file in src/schedule/dayrun.cpp src/framework/dialoghelp.cpp; do
        grep -qx "$file:3: $seam" <<<"$out" ||
            { echo "the dialog past the seam in $file was not named: $out"; exit 1; }
    done
    [ "$(wc -l <<<"$out")" -eq 2 ] || { echo "more than the dialogs past the seam were named: $out"; exit 1; }
done
echo ok
