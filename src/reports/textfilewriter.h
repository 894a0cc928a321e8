#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

class TTable;

// An input/output error of the text file (no access, disk full): its text is shown.
class ETextFileError : public std::runtime_error
{
public:
    explicit ETextFileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The folder of the text file does not exist and cannot be made; it reaches the producer.
class EFilePathError : public ETextFileError
{
public:
    using ETextFileError::ETextFileError;
};

// The user closed the question about an existing file without a choice: nothing is
// written and the existing file stays as it was.
class ETextFileStopped : public std::exception
{
public:
    const char *what() const noexcept override { return "Text file not written"; }
};

// What to do with a text file that exists already.
enum class TExistingFileChoice { AddTo, Replace, Stop };

struct TTextFileSettings
{
    QString FileName;
    int CharsPerInch = 10;
    int TextColumnOffset = 0;
    bool FormFeedPerPage = false;
    bool ReplaceTextFile = false;
    bool TrimTextLines = false;
    // What ends each line: CR LF for text files, CR alone for HL7 messages.
    QByteArray LineEnd = "\r\n";
    // The report's column widths in points: a column item starts where its column starts
    // and takes the column's width.
    std::vector<int> ColumnWidths;
};

// Writes the text items of a page table as a fixed-column text file: each item's column
// comes from its position in points at CharsPerInch characters per inch, lines end at the
// line-end items. The table is read from its first item in its order.
class TTextFileWriter
{
public:
    static constexpr int LineLength = 1000;

    TTextFileWriter(const TTextFileSettings &settings,
                    std::function<TExistingFileChoice()> askExisting);

    // Throws EFilePathError, ETextFileStopped or ETextFileError.
    void Write(TTable &pageTable);

    // The fixed-width text of one item: right-aligned for justification 2, otherwise
    // left-aligned, cut to width characters.
    static QString FitText(const QString &text, int width, int justify);

private:
    TTextFileSettings m_settings;
    std::function<TExistingFileChoice()> m_askExisting;
};
