/*
 * Keeps one process-wide factory for diagnostic devices and makes the files recordings travel in.
 * Loading calls the factory anew each time, and with none set it returns a set holding no devices.
 */
#include "platform/diagnosticdevices.h"

#include "platform/privatetempfolder.h"

#include <QFile>
#include <QTemporaryFile>

namespace {

TDiagnosticDevicesFactory &Factory()
{
    static TDiagnosticDevicesFactory factory;
    return factory;
}

} // namespace

void SetDiagnosticDevicesFactory(TDiagnosticDevicesFactory factory)
{
    Factory() = std::move(factory);
}

TDiagnosticDevices LoadDiagnosticDevices()
{
    if (!Factory())
        return {};
    return Factory()();
}

QString NoDiagnosticDeviceMessage()
{
    return QStringLiteral("No ECG or spirometry device is installed on this workstation.");
}

TDeviceExchangeFile::TDeviceExchangeFile()
{
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return;
    QTemporaryFile file(folder + QStringLiteral("ECGXXXXXX.DAT"));
    // Auto-removal is off so the file outlasts this local object, whose end closes the handle; the
    // destructor deletes it by name.
    file.setAutoRemove(false);
    if (file.open())
        m_fileName = file.fileName();
}

TDeviceExchangeFile::~TDeviceExchangeFile()
{
    if (!m_fileName.isEmpty())
        QFile::remove(m_fileName);
}
