/*
 * Builds a message from text lines, where the first line must set the delimiters before the others
 * can be split.
 */
#include "clinical/hl7message.h"

bool THL7Message::ParseHeader(const QString &line)
{
    if (!line.startsWith(QStringLiteral("MSH")))
        return false;
    // A line starting "MSH|^~\&|LAB" gives the delimiters "|^~\&".
    SetDelimiters(line.mid(3, 5));
    AddSegment(std::make_unique<THL7Segment>(line, QString::fromLatin1(HeaderDelimiters)));
    return true;
}

bool THL7Message::LoadLines(const QStringList &lines)
{
    Clear();
    if (lines.isEmpty() || !ParseHeader(lines.first()))
        return false;
    for (qsizetype n = 1; n < lines.size(); ++n)
        AddSegment(std::make_unique<THL7Segment>(lines.at(n), Delimiters()));
    return true;
}
