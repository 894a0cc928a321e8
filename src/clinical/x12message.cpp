/*
 * Cuts the text of a segment into fields and each field into components, once, when the segment is
 * built; later reads only look up positions. The message owns its segments, while an iterator
 * holds a reference to the message and an index, so the message must outlive it. Each level checks
 * its own bounds and passes null or an empty string up.
 */
#include "clinical/x12message.h"

namespace {

// Splits at separator; keepLast appends the text after the last separator even when it
// is empty (components), otherwise only when it is not (fields).
QStringList SplitAt(const QString &text, QChar separator, bool keepLast)
{
    QStringList parts;
    QString gathered;
    for (const QChar c : text) {
        if (c == separator) {
            parts.append(gathered);
            gathered.clear();
        } else {
            gathered += c;
        }
    }
    // "A^B^" split at "^" gives A, B and an empty part with keepLast, but only A and B without it.
    // Empty parts between separators are kept either way, so later positions do not shift.
    if (keepLast || !gathered.isEmpty())
        parts.append(gathered);
    return parts;
}

} // namespace

TX12Field::TX12Field(const QString &text, const QString &delimiters)
{
    // Without a second delimiter at(1) would be out of range, so the text stays whole.
    if (delimiters.size() < 2)
        m_components = {text};
    else
        m_components = SplitAt(text, delimiters.at(1), true);
}

QString TX12Field::GetComponent(int n) const
{
    return n >= 0 && n < m_components.size() ? m_components.at(n) : QString();
}

TX12Segment::TX12Segment(const QString &text, const QString &delimiters) : m_text(text)
{
    const QStringList fields = delimiters.isEmpty() ? (text.isEmpty() ? QStringList()
                                                                       : QStringList{text})
                                                    : SplitAt(text, delimiters.at(0), false);
    m_fields.reserve(fields.size());
    for (const QString &field : fields)
        m_fields.emplace_back(field, delimiters);
}

const TX12Field *TX12Segment::GetField(int n) const
{
    return n >= 0 && n < FieldCount() ? &m_fields.at(n) : nullptr;
}

QString TX12Segment::GetComponent(int field, int component) const
{
    const TX12Field *found = GetField(field);
    return found ? found->GetComponent(component) : QString();
}

void TX12Message::Clear()
{
    // Pointers taken from GetSegment or GetField are invalid after this.
    m_segments.clear();
    m_delimiters.clear();
}

const TX12Segment *TX12Message::GetSegment(int n) const
{
    return n >= 0 && n < SegmentCount() ? m_segments.at(n).get() : nullptr;
}

TX12Iterator *TX12Message::CreateIterator() const
{
    return new TX12Iterator(*this);
}

void TX12Message::AddSegment(std::unique_ptr<TX12Segment> segment)
{
    // A null is dropped, so a null from GetSegment can only mean an index out of range.
    if (segment)
        m_segments.push_back(std::move(segment));
}

void TX12Iterator::Next()
{
    if (!AtEnd())
        ++m_current;
}

QString TX12Iterator::SegmentID() const
{
    return GetComponent(0, 0);
}

QString TX12Iterator::SegmentText() const
{
    const TX12Segment *segment = m_message.GetSegment(m_current);
    return segment ? segment->Text() : QString();
}

const TX12Field *TX12Iterator::Field(int n) const
{
    const TX12Segment *segment = m_message.GetSegment(m_current);
    return segment ? segment->GetField(n) : nullptr;
}

QString TX12Iterator::GetComponent(int field, int component) const
{
    const TX12Segment *segment = m_message.GetSegment(m_current);
    return segment ? segment->GetComponent(field, component) : QString();
}
