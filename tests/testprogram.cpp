// The main() of every test program: it runs the test source its first argument names (see
// testprogram.h).
#include "testprogram.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// A function's static, so that entries registered during static initialisation of any object
// find it made.
std::map<std::string, QuilTest::TEntryMain> &Entries()
{
    static std::map<std::string, QuilTest::TEntryMain> entries;
    return entries;
}

std::string EntryName(const char *file)
{
    std::string name(file);
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

QuilTest::TEntryMain FindEntry(const char *name)
{
    if (!name)
        return nullptr;
    const auto it = Entries().find(name);
    return it == Entries().end() ? nullptr : it->second;
}

constexpr const char *EntryVariable = "QUIL_TEST_ENTRY";

} // namespace

QuilTest::TEntryRegistration::TEntryRegistration(const char *file, TEntryMain entry)
{
    const std::string name = EntryName(file);
    if (!Entries().emplace(name, entry).second) {
        // Two sources of one name in one program: which one ran would depend on link order.
        std::fprintf(stderr, "two test sources register the entry %s\n", name.c_str());
        std::abort();
    }
}

int main(int argc, char *argv[])
{
    std::string name;
    QuilTest::TEntryMain entry = nullptr;
    if (argc > 1 && (entry = FindEntry(argv[1]))) {
        name = argv[1];
        // The entry sees the arguments it saw as a program of its own.
        for (int i = 1; i < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    } else if ((entry = FindEntry(std::getenv(EntryVariable)))) {
        // A child the test started: its arguments are the test's own (e.g. --child).
        name = std::getenv(EntryVariable);
    } else {
        if (argc > 1)
            std::fprintf(stderr, "No test %s in this program.\n", argv[1]);
        std::fprintf(stderr, "Usage: %s <test> [arguments...]\nTests in this program:\n",
                     argc > 0 ? argv[0] : "test program");
        for (const auto &known : Entries())
            std::fprintf(stderr, "  %s\n", known.first.c_str());
        return 2;
    }
    // A test run keeps the settings it writes (the workstation's settings file) to itself and
    // the children it starts: runs side by side, a test's two engines among them, would
    // otherwise write one user's file at once. A child finds its parent's folder set.
    std::unique_ptr<QTemporaryDir> settings;
    if (!qEnvironmentVariableIsSet(EntryVariable)) {
        settings = std::make_unique<QTemporaryDir>();
        if (settings->isValid())
            qputenv("XDG_CONFIG_HOME", settings->path().toLocal8Bit());
    }
    qputenv(EntryVariable, QByteArray::fromStdString(name));
    // As a program of its own the test was named after its source: QStandardPaths' folders
    // and the message boxes' titles go by this name, and tests of one program run side by
    // side must not share the folders.
    QCoreApplication::setApplicationName(QString::fromStdString(name));
    return entry(argc, argv);
}
