#pragma once

#include "clinical/x12message.h"

// The class of every segment the HL7 loader makes.
class THL7Segment : public TX12Segment
{
public:
    using TX12Segment::TX12Segment;
};

// An HL7 version 2 message. Its header (MSH) line declares the delimiters in its
// characters 4 to 8; the header line itself is always split at "|" into fields and at
// blanks into components, whatever it declares.
class THL7Message : public TX12Message
{
public:
    static constexpr const char *HeaderDelimiters = "|    ";

    bool ParseHeader(const QString &line) override;
    // The file's lines (see THL7SpoolQueue::LoadMessage): the header, then every further
    // line split with the header's delimiters. False, and the message left empty, when
    // line 1 is no header.
    bool LoadLines(const QStringList &lines);
};
