/*
 * Builds the title from up to three parts joined by " - ". Dental mode wins over the practice
 * type; of the types only "O" and "C", blanks trimmed, have wording of their own. Only the first
 * part is translated, before the names are appended.
 */
#include "shell/caption.h"

#include "framework/messagedlg.h"

QString MainCaptionText(bool dentalMode, const QString &practiceType,
                        const QString &practiceName, const QString &employeeName)
{
    QString title;
    if (dentalMode)
        title = QStringLiteral("Quillomar Dental Practice Management");
    else if (practiceType.trimmed() == QLatin1String("O"))
        title = QStringLiteral("Quillomar Vision Practice Management");
    else if (practiceType.trimmed() == QLatin1String("C"))
        title = QStringLiteral("Quillomar Chiropractic Practice Management");
    else
        title = QStringLiteral("Quillomar Medical Practice Management");
    QString caption = TranslateText(title);
    if (!practiceName.trimmed().isEmpty())
        caption += QStringLiteral(" - ") + practiceName.trimmed();
    if (!employeeName.isEmpty())
        caption += QStringLiteral(" - ") + employeeName;
    return caption;
}
