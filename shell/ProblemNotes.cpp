#include "shell/ProblemNotes.h"
#include "platform/StoredValues.h"

#include <QCoreApplication>

namespace tarn {

namespace {
const QString LineBreak = QStringLiteral("\r\n");

QString andMore(qsizetype count)
{
    return QCoreApplication::translate("tarn::ProblemNotes", "\u2026 and %1 more").arg(count);
}
} // namespace

void ProblemNotes::addSettings(const QStringList& sentences)
{
    for (const QString& s : sentences)
        if (!m_settings.contains(s))
            m_settings << s;
}

void ProblemNotes::addConfiguration(const QString& profile, const QString& reason, const QString& consequence)
{
    // Two calls with the same profile and reason but different consequences give one entry with
    // two sentences, which counts once against ShownProblems.
    for (Problem& p : m_problems) {
        if (p.isConfiguration && p.profile == profile && p.reason == reason) {
            if (!consequence.isEmpty() && !p.consequences.contains(consequence))
                p.consequences << consequence;
            return;
        }
    }
    Problem p{profile, reason, {}, true};
    if (!consequence.isEmpty())
        p.consequences << consequence;
    m_problems << p;
}

void ProblemNotes::add(const QString& text)
{
    // Configuration entries are passed over, so a plain text equal to one's reason is still noted.
    for (const Problem& p : std::as_const(m_problems))
        if (!p.isConfiguration && p.reason == text)
            return;
    m_problems << Problem{QString(), text, {}, false};
}

QString ProblemNotes::message(const QString& settingsFile) const
{
    QStringList parts;
    if (!m_settings.isEmpty()) {
        QStringList shown = m_settings.mid(0, ShownSettings);
        if (m_settings.size() > ShownSettings)
            shown << andMore(m_settings.size() - ShownSettings);
        parts << StoredValues::message(settingsFile, shown);
    }
    for (qsizetype i = 0; i < m_problems.size() && i < ShownProblems; ++i) {
        const Problem& p = m_problems.at(i);
        if (!p.isConfiguration) {
            parts << p.reason;
            continue;
        }
        QString text = QCoreApplication::translate("tarn::ProblemNotes", "The configuration of the profile %1 cannot be read:").arg(p.profile) + LineBreak;
        text += QString(p.reason).replace(QLatin1Char('\n'), LineBreak).replace(QStringLiteral("\r\r\n"), LineBreak);
        QStringList consequences = p.consequences;
        consequences << QCoreApplication::translate("tarn::ProblemNotes", "The station is watched all the same.");
        text += LineBreak + consequences.join(QLatin1Char(' '));
        parts << text;
    }
    if (m_problems.size() > ShownProblems)
        parts << andMore(m_problems.size() - ShownProblems);
    return parts.join(LineBreak + LineBreak);
}

void ProblemNotes::clear()
{
    m_settings.clear();
    m_problems.clear();
}

} // namespace tarn
