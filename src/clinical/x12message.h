#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Messages made of delimiter-separated segments, the shape HL7 version 2 shares with ANSI
// X12: one segment a line, split into fields at the field separator (delimiter character
// 1) and fields into components at the component separator (character 2). Characters 3 to 5
// are kept and mean nothing here: there is no escape, repetition or sub-component handling.
// Fields and components count from 0; field 0 is the segment's identifier. Reading past the
// end never fails: a missing field or component reads as the empty string.

class TX12Field
{
public:
    TX12Field(const QString &text, const QString &delimiters);

    // Never empty: an empty field text is one empty component.
    const QStringList &Components() const { return m_components; }
    int ComponentCount() const { return int(m_components.size()); }
    QString GetComponent(int n) const;

private:
    QStringList m_components;
};

class TX12Segment
{
public:
    TX12Segment(const QString &text, const QString &delimiters);
    virtual ~TX12Segment() = default;

    const QString &Text() const { return m_text; }
    int FieldCount() const { return int(m_fields.size()); }
    // Null when n is not below the field count.
    const TX12Field *GetField(int n) const;
    QString GetComponent(int field, int component) const;

private:
    QString m_text;
    std::vector<TX12Field> m_fields;
};

class TX12Iterator;

class TX12Message
{
public:
    TX12Message() = default;
    virtual ~TX12Message() = default;
    TX12Message(const TX12Message &) = delete;
    TX12Message &operator=(const TX12Message &) = delete;

    // Reads the header line: sets the delimiters and adds the header segment; false when
    // the line is not a header of this kind of message (nothing then changes).
    virtual bool ParseHeader(const QString &line) = 0;

    void Clear();
    int SegmentCount() const { return int(m_segments.size()); }
    // Null when n is not below the count.
    const TX12Segment *GetSegment(int n) const;
    // A new iterator at segment 0; the caller owns it.
    TX12Iterator *CreateIterator() const;

    const QString &Delimiters() const { return m_delimiters; }
    void AddSegment(std::unique_ptr<TX12Segment> segment);

protected:
    void SetDelimiters(const QString &delimiters) { m_delimiters = delimiters; }

private:
    std::vector<std::unique_ptr<TX12Segment>> m_segments;
    QString m_delimiters;
};

class TX12Iterator
{
public:
    explicit TX12Iterator(const TX12Message &message) : m_message(message) {}

    bool AtEnd() const { return m_current >= m_message.SegmentCount(); }
    void Next();
    int Current() const { return m_current; }
    // Field 0, component 0 of the current segment; empty at the end.
    QString SegmentID() const;
    QString SegmentText() const;
    const TX12Field *Field(int n) const;
    QString GetComponent(int field, int component) const;

private:
    const TX12Message &m_message; // not owned
    int m_current = 0;
};
