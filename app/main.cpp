#include "shell/quilprax.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TStartupEnvironment environment;
    environment.Arguments = QCoreApplication::arguments().mid(1);
    return quilprax(environment);
}
