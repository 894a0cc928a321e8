#include "clinical/labresult.h"

#include "clinical/x12message.h"

void TLabResult::Assign(const TLabResult &other)
{
    PatientID = other.PatientID;
    FamilyName = other.FamilyName;
    GivenName = other.GivenName;
    BirthDate = other.BirthDate;
    SSN = other.SSN;
    Notes += other.Notes;
}

void TLabResult::CopyOrder(const TLabResult &other)
{
    PlacerNumber = other.PlacerNumber;
    ProviderID = other.ProviderID;
    ProviderFamily = other.ProviderFamily;
    ProviderGiven = other.ProviderGiven;
    TestName = other.TestName;
}

bool TLabResult::IsAbnormal() const
{
    for (const auto &observation : Observations)
        if (observation->AbnormalFlag != u"N")
            return true;
    return false;
}

bool TLabResult::IsCorrected() const
{
    if (ResultStatus == u"C")
        return true;
    for (const auto &observation : Observations)
        if (observation->Status == u"C")
            return true;
    return false;
}

QString TLabResult::Status() const
{
    return IsCorrected() ? QStringLiteral("C") : ResultStatus;
}

QString TLabResult::SpecimenNumber() const
{
    const QString placer = PlacerNumber.trimmed();
    return placer.isEmpty() ? FillerNumber.trimmed() : placer;
}

namespace {

class TResultReader
{
public:
    TResultReader(const TX12Message &message, TLabResultList &results)
        : m_iterator(message.CreateIterator()), m_results(results),
          m_componentSeparator(message.Delimiters().mid(1, 1)),
          m_repetitionSeparator(message.Delimiters().mid(2, 1))
    {}

    int Read(const std::function<void(int)> &progress)
    {
        int closed = 0;
        int step = 0;
        while (!m_iterator->AtEnd()) {
            const QString id = m_iterator->SegmentID();
            if (id == u"MSH") {
                closed += Close();
                // An order or any other message that is no result has nothing to file: its
                // segments are passed over up to the next header.
                if (IsResultMessage())
                    m_current = std::make_unique<TLabResult>();
                m_patientSeen = m_orderSeen = m_requestSeen = false;
            } else if (id == u"PID" && m_current) {
                if (m_patientSeen) {
                    closed += Close();
                    m_current = std::make_unique<TLabResult>();
                    m_orderSeen = m_requestSeen = false;
                } else {
                    m_patientSeen = true;
                }
            } else if (id == u"ORC" && m_current) {
                if (m_orderSeen) {
                    const TLabResult &last = *m_current;
                    auto next = std::make_unique<TLabResult>();
                    next->Assign(last);
                    closed += Close();
                    m_current = std::move(next);
                } else {
                    m_orderSeen = true;
                }
                m_requestSeen = false;
            } else if (id == u"OBR" && m_current) {
                if (m_requestSeen) {
                    auto next = std::make_unique<TLabResult>();
                    next->Assign(*m_current);
                    next->CopyOrder(*m_current);
                    closed += Close();
                    m_current = std::move(next);
                } else {
                    m_requestSeen = true;
                }
            }
            ReadSegment(id);
            if (progress)
                progress(++step);
        }
        closed += Close();
        return closed;
    }

private:
    // Files the current result. One without a request (OBR) names no test: it is dropped,
    // so a file cut after its header gives no empty lab.
    int Close()
    {
        std::unique_ptr<TLabResult> result = std::move(m_current);
        if (!result || !m_requestSeen)
            return 0;
        m_results.push_back(std::move(result));
        return 1;
    }

    // MSH-9.1 of the current header. The file's first header is split at blanks, a later one
    // with the file's delimiters, so the field is cut at the component separator here.
    bool IsResultMessage() const
    {
        QString type = Component(8, 0);
        if (!m_componentSeparator.isEmpty())
            type = type.section(m_componentSeparator, 0, 0);
        return type == u"ORU";
    }

    // The first of the repetitions of a component.
    QString FirstRepetition(const QString &text) const
    {
        return m_repetitionSeparator.isEmpty() ? text
                                               : text.section(m_repetitionSeparator, 0, 0);
    }

    QString Component(int field, int component) const
    {
        return m_iterator->GetComponent(field, component);
    }

    // Reads the current segment into the current result and moves on.
    void ReadSegment(const QString &id)
    {
        if (!m_current) {
            m_iterator->Next();
            return;
        }
        TLabResult &result = *m_current;
        if (id == u"PID") {
            // PID-2 is kept only for backward compatibility since version 2.5; the patient's
            // identifiers are the list in PID-3.
            result.PatientID = Component(2, 0);
            if (result.PatientID.isEmpty())
                result.PatientID = FirstRepetition(Component(3, 0));
            result.FamilyName = Component(5, 0);
            result.GivenName = Component(5, 1);
            result.BirthDate = Component(7, 0);
            result.SSN = Component(19, 0);
        } else if (id == u"ORC") {
            result.PlacerNumber = Component(2, 0);
            for (auto [component, target] :
                 {std::pair{0, &result.ProviderID}, std::pair{1, &result.ProviderFamily},
                  std::pair{2, &result.ProviderGiven}}) {
                const QString value = Component(12, component);
                if (!value.isEmpty())
                    *target = value;
            }
        } else if (id == u"OBR") {
            result.FillerNumber = Component(3, 0);
            result.TestName = Component(4, 1);
            result.CollectedAt = Component(7, 0);
            result.ReportedAt = Component(22, 0);
            result.ResultStatus = Component(25, 0);
            result.RequestText = m_iterator->SegmentText();
        } else if (id == u"OBX") {
            auto observation = std::make_unique<TObservation>();
            observation->TestName = Component(3, 1);
            observation->Value = Component(5, 0);
            // A coded value is its identifier, its text and the coding system; the text is
            // what the report shows, the identifier only when no text came.
            const QString type = Component(2, 0);
            if (type == u"CE" || type == u"CWE") {
                const QString text = Component(5, 1);
                if (!text.isEmpty())
                    observation->Value = text;
            }
            observation->Units = Component(6, 0);
            observation->ReferenceRange = Component(7, 0);
            observation->AbnormalFlag = Component(8, 0);
            observation->Status = Component(11, 0);
            observation->SegmentText = m_iterator->SegmentText();
            result.Observations.push_back(std::move(observation));
        } else if (id == u"NTE") {
            // A run of comments is read at once.
            while (!m_iterator->AtEnd() && m_iterator->SegmentID() == u"NTE") {
                if (m_iterator->Field(3)) {
                    const QString note = Component(3, 0);
                    if (result.Observations.empty())
                        result.AddNote(note);
                    else
                        result.Observations.back()->AddNote(note);
                }
                m_iterator->Next();
            }
            return;
        }
        m_iterator->Next();
    }

    std::unique_ptr<TX12Iterator> m_iterator;
    TLabResultList &m_results;
    std::unique_ptr<TLabResult> m_current;
    QString m_componentSeparator;
    QString m_repetitionSeparator;
    bool m_patientSeen = false;
    bool m_orderSeen = false;
    bool m_requestSeen = false;
};

} // namespace

int ParseLabResults(const TX12Message &message, TLabResultList &results,
                    const std::function<void(int)> &progress)
{
    if (progress)
        progress(-message.SegmentCount());
    // A header of just "MSH" declares no field separator: its later lines cannot be read.
    if (message.Delimiters().isEmpty())
        return 0;
    return TResultReader(message, results).Read(progress);
}
