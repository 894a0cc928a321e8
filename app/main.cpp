/*
 * Hands quilprax the arguments and three start-up functions, passed uncalled, and exits with its
 * result.
 */
#include "framework/guardedapplication.h"
#include "registerforms.h"
#include "shell/practicetypeform.h"
#include "shell/quilprax.h"
#include "shell/selectlanguageform.h"

int main(int argc, char *argv[])
{
    TGuardedApplication app(argc, argv);
    TStartupEnvironment environment;
    // Needs the application object above to exist first; mid(1) drops the program name, so "prog a
    // b" passes on a and b.
    environment.Arguments = QCoreApplication::arguments().mid(1);
    environment.SelectLanguage = SelectLanguageAtStartup;
    environment.RegisterForms = RegisterEveryLibrary;
    environment.SelectPracticeType = SelectPracticeTypeAtStartup;
    return quilprax(environment);
}
