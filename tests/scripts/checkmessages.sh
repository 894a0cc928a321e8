#!/usr/bin/env bash
# The message check on a copy of src/ parsed with the real build's compile flags: a copy whose
# boxes are all in windows' members, prompts implementations, listed glue and the seams
# passes; each slip planted in it is named by file and line, all in one run; a glue entry that
# opens nothing fails; and the real window-glue list holds no file the list below does not.
#     tests/scripts/checkmessages.sh <source root> <build folder>
set -u
root="$1"
build="${2:-$1/build}"
[ -f "$build/compile_commands.json" ] || { echo "no compile commands in $build: build first"; exit 1; }
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp -r "$root/src" "$tree/src"
mkdir -p "$tree/scripts" "$tree/build"

# The planted files compile with the flags of a real framework source, the file-dialog seam,
# which is parsed as it is too; the compiles' folder stays the real build's, whose moc output
# and precompiled header they read.
compiles() {
    python3 - "$root" "$build" "$tree" "$@" <<'PY'
import json, sys
root, build, tree, planted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
entries = json.load(open(build + '/compile_commands.json'))
seam = next(e for e in entries if e['file'] == root + '/src/framework/filedialog.cpp')
def moved(entry, path):
    command = entry['command'].replace('-I' + root + '/src ', '-I' + tree + '/src ')
    return {'directory': entry['directory'], 'file': tree + '/' + path,
            'command': command.replace(entry['file'], tree + '/' + path)}
chosen = [e for e in entries if 'c++-header' in e['command']]
chosen += [moved(seam, 'src/framework/filedialog.cpp')] + [moved(seam, p) for p in planted]
json.dump(chosen, open(tree + '/build/compile_commands.json', 'w'), indent=1)
PY
}
check() {
    "$root/scripts/checkmessages" "$tree" "$tree/build"
}

# A window's members, a lambda in one, the window side of a prompts interface, listed glue;
# a rule's event loop, menu and a type told by the name alone.
cat >"$tree/src/schedule/daypick.cpp" <<'CODE'
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include <QDialog>
#include <QPushButton>

class TDayPickPrompts
{
public:
    virtual ~TDayPickPrompts() = default;
    virtual bool Confirm(const QString &question) = 0;
};

class TDayPick : public QDialog
{
public:
    int ShowModal() { return ExecModalDialog(*this); }
    void Build();
};

void TDayPick::Build()
{
    auto *button = new QPushButton(this);
    connect(button, &QPushButton::clicked, this, [this] {
        if (TranslatedMessageDlg(QStringLiteral("Close?"), mtConfirmation, mbYes | mbNo) == mrYes)
            close();
    });
}

class TDayPickAnswers : public TDayPickPrompts
{
public:
    bool Confirm(const QString &question) override
    {
        return TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
    }
};
CODE
cat >"$tree/src/clinical/labrun.cpp" <<'CODE'
#include <QEventLoop>
#include <QMenu>
#include <QMimeDatabase>

// TranslatedMessageDlg(text, mtError, mbOK) was here; the window says it now.
QString LabRun(const QString &file)
{
    QEventLoop wait;
    wait.exec();
    QMenu menu;
    menu.exec();
    return QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
}
CODE
mkdir -p "$tree/src/shell"
printf '#include "framework/dialogseam.h"\n#include <QDialog>\n\nint OpenLabWindow(QDialog &window)\n{\n    return ExecModalDialog(window);\n}\n' \
    >"$tree/src/shell/labcommands.cpp"
printf 'int Nothing()\n{\n    return 0;\n}\n' >"$tree/src/shell/oldcommands.cpp"
printf '# Window glue.\nsrc/shell/labcommands.cpp\n' >"$tree/scripts/windowglue.txt"
clean=(src/schedule/daypick.cpp src/clinical/labrun.cpp src/shell/labcommands.cpp src/shell/oldcommands.cpp)
compiles "${clean[@]}"
out="$(check 2>&1)" || { echo "the clean copy was refused: $out"; exit 1; }
[ -z "$out" ] || { echo "the clean copy printed: $out"; exit 1; }

# The slips, each marked on the line it should be named at with the kind it is.
cat >"$tree/src/clinical/labwarnings.h" <<'CODE'
#pragma once
#include "framework/messagedlg.h"

inline void WarnLabLocked()
{
    TranslatedMessageDlg(QStringLiteral("The lab is locked."), mtError, mbOK); // slip: rule
}
CODE
printf '#include "clinical/labwarnings.h"\n\nvoid LockLab()\n{\n    WarnLabLocked();\n}\n' \
    >"$tree/src/clinical/lablock.cpp"
cat >"$tree/src/framework/labhelp.cpp" <<'CODE'
#include "framework/plainmessage.h"

void SayLabSaved()
{
    ShowPlainMessage(QStringLiteral("Saved."), mtInformation, mbOK); // slip: rule
}
CODE
cat >"$tree/src/schedule/dayview.cpp" <<'CODE'
#include "framework/messagedlg.h"
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <memory>

class TDayView : public QDialog
{
public:
    int ShowModal();
    void Refuse();
    void Pick();
};

void TDayView::Refuse()
{
    TranslatedMessageDlg(QStringLiteral("No."), mtError, mbOK);
    QMessageBox::warning(this, QString(), QString()); // slip: messagebox
}

void TDayView::Pick()
{
    auto *dialog = new QDialog(this);
    dialog->open(); // slip: modal
    dialog // slip: modal
        ->exec();
    QDialog &same = *dialog;
    same.exec(); // slip: modal
    QTimer::singleShot(0, dialog, &QDialog::exec); // slip: modal
    QInputDialog::getText(this, QString(), QString()); // slip: modal
    auto files = std::make_unique<QFileDialog>(this); // slip: reader
}

// A file that defines a window's members holds rule code too.
void RefuseDay()
{
    TranslatedMessageDlg(QStringLiteral("No."), mtError, mbOK); // slip: rule
}

struct TDayRun
{
    void Ask(TDayView &view)
    {
        view.ShowModal(); // slip: rule
    }
};
CODE
cat >"$tree/src/clinical/labfolder.cpp" <<'CODE'
#include <QFileSystemModel>
#include <QMimeDatabase>

QString LabFolder(const QString &file)
{
    QFileSystemModel model; // slip: reader
    return QMimeDatabase().mimeTypeForFile(file).name(); // slip: reader
}
CODE
echo 'src/shell/oldcommands.cpp' >>"$tree/scripts/windowglue.txt"
slips=(src/clinical/lablock.cpp src/framework/labhelp.cpp src/schedule/dayview.cpp src/clinical/labfolder.cpp)
compiles "${clean[@]}" "${slips[@]}"
out="$(check 2>&1)" && { echo "the planted slips passed"; exit 1; }

declare -A message=(
    [rule]="a message box or dialog opened by rule code, outside a window's members"
    [messagebox]='a QMessageBox past the message seam'
    [modal]='a dialog run past the seam'
    [reader]="a file's contents read to tell its type outside the file-dialog seam"
)
expected="scripts/windowglue.txt:3: src/shell/oldcommands.cpp opens no box or dialog outside a window any more"
while IFS=: read -r file line kind; do
    kind="${kind##*slip: }"
    expected+=$'\n'"$file:$line: ${message[$kind]}"
done < <(cd "$tree" && grep -n '// slip: ' src/clinical/labwarnings.h "${slips[@]}")
got="$(sed -E 's/ \(.*//; s/ any more: take it off the list$/ any more/' <<<"$out" | sort)"
if [ "$got" != "$(sort <<<"$expected")" ]; then
    echo "named other than the slips:"
    diff <(sort <<<"$expected") <(echo "$got")
    exit 1
fi

# The window-glue list only shrinks: a file that joins it fails here. A file that leaves it
# leaves this list too.
allowed="$(cat <<'LIST'
src/billing/billingforms.cpp
src/billing/billoptionsform.cpp
src/billing/ccform.cpp
src/billing/codeform.cpp
src/billing/codeformlinks.cpp
src/billing/codeformtabs.cpp
src/billing/copayform1.cpp
src/billing/deletefeescheduleform.cpp
src/billing/diagnosisform.cpp
src/billing/feeadjustform.cpp
src/billing/feeform.cpp
src/billing/feelist.cpp
src/billing/guarantorselectform.cpp
src/billing/ledgerruns.cpp
src/billing/medsform.cpp
src/billing/paymentpickers.cpp
src/claims/authorizationform.cpp
src/claims/billstatusform.cpp
src/claims/claimsforms.cpp
src/claims/formclaimbatchlist.cpp
src/claims/formcommunications.cpp
src/claims/inscoform.cpp
src/claims/logform.cpp
src/claims/ub92form.cpp
src/clinical/formlabdetail.cpp
src/clinical/immlistform.cpp
src/emr/diagstudiespanel.cpp
src/emr/dictationform.cpp
src/emr/emform.h
src/emr/emrforms.cpp
src/emr/emrformshared.cpp
src/emr/emrpanel.cpp
src/emr/emrsystemsform.cpp
src/emr/medinputpanel.cpp
src/emr/notedetailform.cpp
src/emr/notespanel.cpp
src/emr/patientcheckinpage.cpp
src/emr/patientnotespage.cpp
src/emr/patientvisionrxpage.cpp
src/emr/patientvisitspage.cpp
src/emr/postvisitcharges.cpp
src/emr/printvisitform.cpp
src/emr/rxbillnow.cpp
src/emr/signencounter.cpp
src/emr/templateline.cpp
src/emr/unbilledvisitsform.cpp
src/emr/visitsearchform.cpp
src/exchange/backupcommands.cpp
src/exchange/backupform.cpp
src/exchange/exchangecommands.cpp
src/exchange/mailconnection.cpp
src/exchange/memoforms.cpp
src/framework/autofilledit.cpp
src/framework/clearance.cpp
src/framework/codelist.cpp
src/framework/contactlist.cpp
src/framework/datagridmodel.cpp
src/framework/datebuttons.cpp
src/framework/dateroutines.cpp
src/framework/gridcursorlink.cpp
src/framework/guardedapplication.cpp
src/framework/helpfile.cpp
src/framework/insuranceidrows.cpp
src/framework/listclose.cpp
src/framework/notespage.cpp
src/framework/plainmessage.cpp
src/framework/recordedit.cpp
src/framework/runnotice.cpp
src/framework/systemroutines.cpp
src/patients/addressform.cpp
src/patients/guarantorform.cpp
src/patients/hipaaform.cpp
src/patients/hipaapatientedit.cpp
src/patients/imageactions.cpp
src/patients/lookuppick.cpp
src/patients/newdocform.cpp
src/patients/patientlist.cpp
src/patients/patientsforms.cpp
src/patients/recordsrequestform.cpp
src/patients/restrictform.cpp
src/reports/formdesigner.cpp
src/reports/formimage.cpp
src/reports/graphform.cpp
src/reports/pdfoutput.cpp
src/reports/printcontroller.cpp
src/reports/profilelist.cpp
src/reports/reportgroups.cpp
src/reports/reportlistform.cpp
src/reports/sqlform.cpp
src/reports/statementmail.cpp
src/schedule/apptdetailform.cpp
src/schedule/apptviewcommands.cpp
src/schedule/scheduleformcommands.cpp
src/schedule/searchfreeapptform.cpp
src/shell/audittrailform.cpp
src/shell/employeeform.cpp
src/shell/employeelist.cpp
src/shell/languageform.cpp
src/shell/maincommands.cpp
src/shell/maintenancecommands.cpp
src/shell/practicelist.cpp
src/shell/practicetypeform.cpp
src/shell/preferenceform.cpp
src/shell/programform.cpp
src/shell/quilprax.cpp
src/shell/selectlanguageform.cpp
src/shell/sigform.cpp
src/shell/systemdateform.cpp
src/statements/quickbookspostform.cpp
src/statements/rangepickers.cpp
LIST
)"
grown="$(grep -v '^#' "$root/scripts/windowglue.txt" | grep . | grep -vxF -f <(grep . <<<"$allowed"))"
[ -z "$grown" ] || { echo "the window-glue list grew: $grown"; exit 1; }
echo ok
