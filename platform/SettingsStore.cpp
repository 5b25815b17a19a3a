#include "platform/SettingsStore.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <sys/stat.h>

namespace tarn {

QString SettingsStore::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwick Remote/settings.ini");
}

SettingsStore::SettingsStore(QString filePath) : m_file(std::move(filePath)) {}

static bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString SettingsStore::escape(const QString& text, bool isName)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool edgeBlank = c == QLatin1Char(' ') && (i == 0 || i == text.size() - 1);
        const bool special = c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f
            || (isName && (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']')
                           || (i == 0 && c == QLatin1Char(';'))));
        if (special || edgeBlank)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("\\X"), QLatin1String("\\x"));
        else
            out += c;
    }
    return out;
}

QString SettingsStore::unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 3 < text.size() + 0 && text.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QList<SettingsStore::Section> SettingsStore::parse(const QByteArray& content)
{
    QList<Section> sections;
    const QString text = QString::fromUtf8(content);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = unescape(line.mid(1, line.size() - 2));
            auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return sameName(s.name, name); });
            if (it == sections.end())
                sections.append(Section{name, {}});
            else // a repeated header continues the earlier section
                sections.move(int(it - sections.begin()), sections.size() - 1);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || sections.isEmpty())
            continue;
        const QString key = unescape(line.left(eq));
        const QString value = unescape(line.mid(eq + 1));
        Entries& entries = sections.last().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& p) { return sameName(p.first, key); });
        if (it == entries.end())
            entries.append({key, value});
        else
            it->second = value;
    }
    return sections;
}

QByteArray SettingsStore::serialise(const QList<Section>& sections)
{
    QString out;
    for (const Section& s : sections) {
        if (s.entries.isEmpty())
            continue;
        out += QLatin1Char('[') + escape(s.name, true) + QStringLiteral("]\n");
        for (const auto& [key, value] : s.entries)
            out += escape(key, true) + QLatin1Char('=') + escape(value, false) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

QList<SettingsStore::Section> SettingsStore::load() const
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

void SettingsStore::save(const QList<Section>& sections)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        throw Failure(f.error(), QStringLiteral("Cannot write the settings file %1: %2").arg(m_file, f.errorString()));
    ::fchmod(f.handle(), S_IRUSR | S_IWUSR);
    f.write(serialise(sections));
    if (!f.commit())
        throw Failure(f.error(), QStringLiteral("Cannot write the settings file %1: %2").arg(m_file, f.errorString()));
}

template <typename F> void SettingsStore::modify(F&& change)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QLockFile lock(m_file + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw Failure(err::InvalidProcedureCall, QStringLiteral("The settings file %1 is locked by another program.").arg(m_file));
    QList<Section> sections = load();
    if (change(sections))
        save(sections);
}

QString SettingsStore::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    for (const Section& s : load()) {
        if (!sameName(s.name, section))
            continue;
        for (const auto& [k, v] : s.entries)
            if (sameName(k, key))
                return v;
    }
    return defaultValue;
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value)
{
    modify([&](QList<Section>& sections) {
        auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return sameName(s.name, section); });
        if (it == sections.end()) {
            sections.append(Section{section, {}});
            it = sections.end() - 1;
        }
        auto e = std::find_if(it->entries.begin(), it->entries.end(), [&](const auto& p) { return sameName(p.first, key); });
        if (e == it->entries.end())
            it->entries.append({key, value});
        else if (e->second == value)
            return false;
        else
            e->second = value;
        return true;
    });
}

std::optional<SettingsStore::Entries> SettingsStore::list(const QString& section) const
{
    for (const Section& s : load())
        if (sameName(s.name, section))
            return s.entries.isEmpty() ? std::nullopt : std::optional<Entries>(s.entries);
    return std::nullopt;
}

void SettingsStore::deleteKey(const QString& section, const QString& key)
{
    modify([&](QList<Section>& sections) {
        for (Section& s : sections) {
            if (!sameName(s.name, section))
                continue;
            const auto before = s.entries.size();
            s.entries.removeIf([&](const auto& p) { return sameName(p.first, key); });
            return s.entries.size() != before;
        }
        return false;
    });
}

void SettingsStore::deleteApplication()
{
    modify([](QList<Section>& sections) {
        sections.clear();
        return true;
    });
}

bool SettingsStore::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString text = read(section, key, QString());
    if (text.isNull())
        return defaultValue;
    return textToBool(text);
}

double SettingsStore::readNumber(const QString& section, const QString& key, double defaultValue) const
{
    const QString text = read(section, key, QString());
    return text.isNull() ? defaultValue : textToNumber(text);
}

void SettingsStore::writeBool(const QString& section, const QString& key, bool value)
{
    write(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool textToBool(const QString& text)
{
    const QString t = text.trimmed();
    if (sameName(t, QStringLiteral("True")))
        return true;
    if (sameName(t, QStringLiteral("False")))
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
    return v != 0.0;
}

double textToNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
    return v;
}

qint64 toWhole(double value, qint64 min, qint64 max)
{
    const double rounded = std::nearbyint(value);
    if (rounded < double(min) || rounded > double(max))
        throw Failure(err::Overflow, QStringLiteral("Overflow"));
    return qint64(rounded);
}

} // namespace tarn
