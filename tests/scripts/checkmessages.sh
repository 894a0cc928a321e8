#!/usr/bin/env bash
# The message check on a copy of src/ compiled and parsed with the real build's compile flags: a
# copy whose boxes are all in windows' members, prompts implementations beside windows, listed
# glue and the seams passes; each slip planted in it is named by file and line, all in one run;
# a glue entry that opens nothing fails, and so does one put back on the list after it left
# (judged by the list's own history in the copy's git); a run after a header changed parses
# only the compile that read it and still names the faults of those it took from its cache.
#     tests/scripts/checkmessages.sh <source root> <build folder>
set -u
root="$1"
build="${2:-$1/build}"
[ -f "$build/compile_commands.json" ] || { echo "no compile commands in $build: build first"; exit 1; }
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp -r "$root/src" "$tree/src"
mkdir -p "$tree/scripts" "$tree/build"
git -C "$tree" init -q
git -C "$tree" config user.email check@localhost
git -C "$tree" config user.name check

# The planted files compile with the flags of a real framework source, the file-dialog seam,
# which is compiled and parsed as it is too; the compiles' folder stays the real build's, whose
# moc output and precompiled header they read. Ninja builds them in the copy's build folder,
# so that it records what each compile read, as in a real build.
compiles() {
    python3 - "$root" "$build" "$tree" "$@" <<'PY'
import json, os, sys
root, build, tree, planted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
entries = json.load(open(build + '/compile_commands.json'))
seam = next(e for e in entries if e['file'] == root + '/src/framework/filedialog.cpp')
output = seam['command'].split(' -o ', 1)[1].split()[0]
def moved(path):
    command = seam['command'].replace('-I' + root + '/src ', '-I' + tree + '/src ')
    command = command.replace(' -o ' + output + ' ', ' -o %s/build/%s.o ' % (tree, path))
    return {'directory': seam['directory'], 'file': tree + '/' + path,
            'command': command.replace(seam['file'], tree + '/' + path)}
chosen = [moved(p) for p in ['src/framework/filedialog.cpp'] + planted]
rules = ['rule cxx', '  command = cd %s && $cmd -MD -MT $out -MF %s/build/$out.d'
         % (seam['directory'], tree), '  depfile = $out.d', '  deps = gcc']
for entry in chosen:
    path = entry['file'][len(tree) + 1:]
    rules += ['build %s.o: cxx %s' % (path, entry['file']),
              '  cmd = ' + entry['command'].replace('$', '$$')]
open(tree + '/build/build.ninja', 'w').write('\n'.join(rules) + '\n')
chosen += [e for e in entries if 'c++-header' in e['command']]
json.dump(chosen, open(tree + '/build/compile_commands.json', 'w'), indent=1)
PY
    ninja -C "$tree/build" >"$tree/ninja.log" 2>&1 || { cat "$tree/ninja.log"; exit 1; }
}
# The parser the real build's check made serves the copy too (it is made there if missing).
check() {
    QUIL_CHECK_TOOLS="$build/checkmessages" "$root/scripts/checkmessages" "$tree" "$tree/build"
}
parsed() {
    sed "s|^$tree/||" "$tree/build/checkmessages/parsed" | sort | tr '\n' ' '
}

# A window's members, a lambda in one, the window side of a prompts interface in the file of the
# window's members (its head in a header), a dialog that runs itself hiding and showing itself
# inside its loop, a grid on a template base with a Qt class as its argument, listed glue
# calling listed glue; a rule's event loop, menu and a type told by the name alone.
cat >"$tree/src/schedule/daypick.h" <<'CODE'
#pragma once
#include <QString>

class TDayPickPrompts
{
public:
    virtual ~TDayPickPrompts() = default;
    virtual bool Confirm(const QString &question) = 0;
};
CODE
cat >"$tree/src/schedule/daypickwindow.h" <<'CODE'
#pragma once
#include "framework/dialogseam.h"
#include "framework/gridkeys.h"
#include "framework/messagedlg.h"
#include <QDialog>

class TDayPick : public QDialog
{
public:
    TDayPick() { setModal(true); }
    int ShowModal() { return ExecModalDialog(*this); }
    void Build();
    void PeekAtDay();
};

class TDayGrid : public TGridKeys<QTableView>
{
public:
    void Refuse() { TranslatedMessageDlg(QStringLiteral("No."), mtError, mbOK); }
};
CODE
cat >"$tree/src/schedule/daypick.cpp" <<'CODE'
#include "schedule/daypick.h"
#include "schedule/daypickwindow.h"
#include <QPushButton>

void TDayPick::Build()
{
    auto *button = new QPushButton(this);
    connect(button, &QPushButton::clicked, this, [this] {
        if (TranslatedMessageDlg(QStringLiteral("Close?"), mtConfirmation, mbYes | mbNo) == mrYes)
            close();
    });
}

void TDayPick::PeekAtDay()
{
    hide();
    show();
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
cat >"$tree/src/shell/labcommands.h" <<'CODE'
#pragma once
class QDialog;

#include <functional>

int OpenLabWindow(QDialog &window);
int OpenLabAgain(QDialog &window);
// Opens nothing itself: the command it gives runs from a window's menu.
void RegisterLabCommand(std::function<void()> &command, QDialog &window);
CODE
cat >"$tree/src/shell/labcommands.cpp" <<'CODE'
#include "shell/labcommands.h"
#include "framework/dialogseam.h"
#include <QDialog>

int OpenLabWindow(QDialog &window)
{
    return ExecModalDialog(window);
}

int OpenLabAgain(QDialog &window)
{
    return OpenLabWindow(window);
}

void RegisterLabCommand(std::function<void()> &command, QDialog &window)
{
    command = [&window] { OpenLabWindow(window); };
}
CODE
printf 'int Nothing()\n{\n    return 0;\n}\n' >"$tree/src/shell/oldcommands.cpp"
printf '#include "framework/plainmessage.h"\n\nvoid SayGone()\n{\n    ShowPlainMessage(QStringLiteral("Gone."), mtInformation, mbOK);\n}\n' \
    >"$tree/src/shell/gonecommands.cpp"
# The list's history: a file that was glue once, and left the list.
printf '# Window glue.\nsrc/shell/labcommands.cpp\nsrc/shell/gonecommands.cpp\n' >"$tree/scripts/windowglue.txt"
git -C "$tree" add scripts/windowglue.txt && git -C "$tree" commit -qm 'glue'
printf '# Window glue.\nsrc/shell/labcommands.cpp\n' >"$tree/scripts/windowglue.txt"
git -C "$tree" add scripts/windowglue.txt && git -C "$tree" commit -qm 'one fewer'
clean=(src/schedule/daypick.cpp src/clinical/labrun.cpp src/shell/labcommands.cpp
    src/shell/oldcommands.cpp)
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
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <memory>

class TDayView : public QDialog
{
public:
    TDayView() { new QLabel(this); }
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
# Dialogs run through a string, and modal windows shown without exec.
cat >"$tree/src/schedule/daystrings.cpp" <<'CODE'
#include "framework/dialogseam.h"
#include <QDialog>
#include <QErrorMessage>
#include <QLabel>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

class TDayStrings : public QDialog
{
public:
    TDayStrings();
    void Run(QPushButton *button);
    void Again();

private:
    QDialog *Shown;
};

TDayStrings::TDayStrings() : Shown(new QDialog(this))
{
    setModal(true);
    new QLabel(this);
}

void TDayStrings::Run(QPushButton *button)
{
    auto *dialog = new QDialog(this);
    QTimer::singleShot(0, dialog, SLOT(exec())); // slip: modal
    connect(button, SIGNAL(clicked()), dialog, SLOT(open())); // slip: modal
    QMetaObject::invokeMethod(dialog, "exec"); // slip: modal
    auto *other = new QDialog(this);
    other->setWindowModality(Qt::WindowModal);
    other->show(); // slip: shown
    Shown->setModal(true);
    QProgressDialog progress(this); // slip: shown
    auto *errors = new QErrorMessage(this); // slip: shown
    errors->showMessage(QStringLiteral("No."));
}

void TDayStrings::Again()
{
    Shown->setVisible(true); // slip: shown
    ExecModalDialog(*Shown); // another dialog run, not this one: its own show is named
    show(); // slip: shown
    auto *plain = new QDialog(this);
    plain->show();
}
CODE
# Window code only by name or by a bare widget: a rule file's own prompts answered with boxes,
# a class named like a host, a widget made only to parent boxes; a rule calling listed glue.
cat >"$tree/src/clinical/labprompts.h" <<'CODE'
#pragma once
#include <QString>

class TLabPrompts
{
public:
    virtual ~TLabPrompts() = default;
    virtual bool Confirm(const QString &question) = 0;
};
CODE
cat >"$tree/src/clinical/labrules.cpp" <<'CODE'
#include "clinical/labprompts.h"
#include "framework/messagedlg.h"
#include "shell/labcommands.h"
#include <QDialog>
#include <QWidget>

class TLabDefaultPrompts : public TLabPrompts
{
public:
    bool Confirm(const QString &question) override
    {
        return TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo) // slip: rule
               == mrYes;
    }
};

class TLabHost
{
public:
    void Nothing() {}
};

class TLabRunner : public TLabHost
{
public:
    void Run() { TranslatedMessageDlg(QStringLiteral("Run."), mtError, mbOK); } // slip: rule
};

class TLabParent : public QWidget
{
public:
    void Warn() { TranslatedMessageDlg(QStringLiteral("No."), mtError, mbOK); } // slip: rule
};

void StartLab(QDialog &window)
{
    OpenLabAgain(window); // slip: call
}

// A helper of this file's own that shares a glue helper's name opens nothing; nor does
// taking a helper without calling it, or a registration whose command a window runs.
static int OpenLabWindow(int tries)
{
    return tries;
}

void KeepLab(QDialog &window)
{
    OpenLabWindow(2);
    int (*later)(QDialog &) = &OpenLabAgain;
    (void)later;
    std::function<void()> command;
    RegisterLabCommand(command, window);
}
CODE
echo 'src/shell/oldcommands.cpp' >>"$tree/scripts/windowglue.txt"
echo 'src/shell/gonecommands.cpp' >>"$tree/scripts/windowglue.txt"
slips=(src/clinical/lablock.cpp src/framework/labhelp.cpp src/schedule/dayview.cpp
    src/clinical/labfolder.cpp src/schedule/daystrings.cpp src/clinical/labrules.cpp
    src/shell/gonecommands.cpp)
compiles "${clean[@]}" "${slips[@]}"
out="$(check 2>&1)" && { echo "the planted slips passed"; exit 1; }

declare -A message=(
    [rule]="a message box or dialog opened by rule code, outside a window's members"
    [call]="a glue helper that opens a box called by rule code, outside a window's members"
    [messagebox]='a QMessageBox past the message seam'
    [modal]='a dialog run past the seam'
    [shown]='a modal window shown without exec past the seam'
    [reader]="a file's contents read to tell its type outside the file-dialog seam"
)
expected="scripts/windowglue.txt:3: src/shell/oldcommands.cpp opens no box or dialog outside a window any more"
expected+=$'\n'"scripts/windowglue.txt:3: src/shell/oldcommands.cpp joined the list"
expected+=$'\n'"scripts/windowglue.txt:4: src/shell/gonecommands.cpp joined the list"
while IFS=: read -r file line kind; do
    kind="${kind##*slip: }"
    expected+=$'\n'"$file:$line: ${message[$kind]}"
done < <(cd "$tree" && grep -n '// slip: ' src/clinical/labwarnings.h "${slips[@]}")
expected="$(sort <<<"$expected")"
named() {
    sed -E 's/ \(.*//; s/ any more: take it off the list$/ any more/' <<<"$1" | sort
}
got="$(named "$out")"
if [ "$got" != "$expected" ]; then
    echo "named other than the slips:"
    diff <(echo "$expected") <(echo "$got")
    exit 1
fi
# The clean files came from the cache.
[ "$(parsed)" = "$(printf '%s ' "${slips[@]}" | tr ' ' '\n' | grep . | sort | tr '\n' ' ')" ] ||
    { echo "the second run parsed: $(parsed)"; exit 1; }

# A header changes: only the compile that read it is parsed again, and every fault is named
# still, those from the cache too.
echo '// Locked labs are said by their window.' >>"$tree/src/clinical/labwarnings.h"
ninja -C "$tree/build" >"$tree/ninja.log" 2>&1 || { cat "$tree/ninja.log"; exit 1; }
out="$(check 2>&1)"
[ "$(parsed)" = "src/clinical/lablock.cpp " ] || { echo "after the header changed, parsed: $(parsed)"; exit 1; }
got="$(named "$out")"
if [ "$got" != "$expected" ]; then
    echo "named from the cache other than the slips:"
    diff <(echo "$expected") <(echo "$got")
    exit 1
fi
echo ok
