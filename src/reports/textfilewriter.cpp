/*
 * Lays the text items of a page table out in one blank line buffer and writes it to a file at each
 * line-end item. Write settles the folder and the fate of an existing file before it opens
 * anything, then passes over the table once. The buffer and the end of its used part are shared by
 * the item and line-end steps. Failures are thrown, and lines written before one may already be in
 * the file.
 */
#include "reports/textfilewriter.h"

#include "data/engine/table.h"
#include "reports/reportform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTextFileWriter::TTextFileWriter(const TTextFileSettings &settings,
                                 std::function<TExistingFileChoice()> askExisting)
    : m_settings(settings), m_askExisting(std::move(askExisting))
{}

QString TTextFileWriter::FitText(const QString &text, int width, int justify)
{
    const QString cut = text.left(width);
    return justify == 2 ? cut.rightJustified(width, u' ') : cut.leftJustified(width, u' ');
}

void TTextFileWriter::Write(TTable &pageTable)
{
    const QFileInfo info(m_settings.FileName);
    const QString folder = info.path();
    if (!QDir(folder).exists() && !QDir().mkdir(folder))
        throw EFilePathError(QStringLiteral("Could not create file path: ") + folder);

    QFile file(m_settings.FileName);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (file.exists() && !m_settings.ReplaceTextFile) {
        // Without a question to ask, the file is replaced. Stop throws before the open, which is
        // what would truncate the file.
        switch (m_askExisting ? m_askExisting() : TExistingFileChoice::Replace) {
        case TExistingFileChoice::AddTo:
            mode = QIODevice::WriteOnly | QIODevice::Append;
            break;
        case TExistingFileChoice::Replace:
            break;
        case TExistingFileChoice::Stop:
            throw ETextFileStopped();
        }
    }
    if (!file.open(mode))
        throw ETextFileError(file.errorString());

    QByteArray buffer(LineLength, ' ');
    int lineEnd = 0;
    const auto write = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            throw ETextFileError(file.errorString());
    };
    const auto writeLine = [&] {
        QByteArray line = buffer.left(lineEnd);
        // ReplaceTextFile also picks the form of the line: without it trailing blanks go; with it
        // TrimTextLines decides between a line trimmed at both ends without LineEnd and one that
        // keeps its padding.
        if (!m_settings.ReplaceTextFile) {
            while (line.endsWith(' '))
                line.chop(1);
            write(line + m_settings.LineEnd);
        } else if (m_settings.TrimTextLines) {
            write(line.trimmed());
            file.flush();
        } else {
            write(line + m_settings.LineEnd);
        }
        buffer.fill(' ');
        lineEnd = 0;
    };

    for (pageTable.First(); !pageTable.Eof(); pageTable.Next()) {
        const int code = int(pageTable.FieldByName(QStringLiteral("CODE")).AsInteger());
        if (code == picText) {
            const QString text = pageTable.FieldByName(QStringLiteral("TEXT")).AsString();
            qint64 points = pageTable.FieldByName(QStringLiteral("COL")).AsInteger();
            qint64 widthPoints = pageTable.FieldByName(QStringLiteral("WIDTH")).AsInteger();
            const std::vector<int> &columns = m_settings.ColumnWidths;
            if (pageTable.FieldByName(QStringLiteral("TYPE")).AsInteger() == 1 && !columns.empty()) {
                // COL is a column index here, held within the list. With widths 72, 144 and 36,
                // index 2 starts at 216 points and is 36 wide, which at 10 characters per inch
                // gives character 30 and width 5.
                const int column = int(qBound<qint64>(0, points, qint64(columns.size()) - 1));
                points = 0;
                for (int i = 0; i < column; ++i)
                    points += columns[i];
                widthPoints = columns[column];
            }
            const int col = NearInt(points * m_settings.CharsPerInch / 72.0)
                            + m_settings.TextColumnOffset;
            int width = NearInt(widthPoints * m_settings.CharsPerInch / 72.0);
            if (width < 1)
                width = int(text.trimmed().size());
            const int justify = int(pageTable.FieldByName(QStringLiteral("JUSTIFY")).AsInteger());
            // Raised before the check below: an item that does not fit the buffer is left out
            // whole but still lengthens the line with blanks, up to LineLength.
            lineEnd = qMax(lineEnd, col + width);
            if (col + width < LineLength && width >= 0 && col >= 0) {
                // Latin-1 gives one byte per character, so the replacement is as long as what it
                // covers and the buffer keeps its length.
                const QByteArray fitted = FitText(text, width, justify).toLatin1();
                buffer.replace(col, fitted.size(), fitted);
            }
            lineEnd = qMin(lineEnd, LineLength);
        } else if (code == picLineEnd) {
            writeLine();
        } else if (code == picPageEnd && m_settings.FormFeedPerPage) {
            write("\f\r\n");
        }
    }
    if (m_settings.FormFeedPerPage)
        write("\f\r\n");
    // Buffered bytes may meet a full disk only now, so flush and close are checked as well as the
    // writes.
    if (!file.flush())
        throw ETextFileError(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ETextFileError(file.errorString());
}
