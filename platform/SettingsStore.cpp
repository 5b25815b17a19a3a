#include "platform/SettingsStore.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/stat.h>

namespace tarn {

QString SettingsStore::defaultFile()
{
    // The generic location contains no organisation or application name, so the folder is named
    // here and does not depend on how the running application calls itself.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwick Remote/settings.ini");
}

SettingsStore::SettingsStore(QString filePath) : m_file(std::move(filePath)) {}

static bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Escapes what parse() would otherwise take for structure. Names need more than values: an "="
// would end a key early, brackets could make the line look like a header, and a leading ";" would
// make it a comment. As a name "a=b" becomes "a\x3Db", as a value it stays "a=b". The backslash
// itself is escaped in both, so that unescape() cannot mistake plain text for a code.
QString SettingsStore::escape(const QString& text, bool isName)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A blank counts only at either end; those inside the text stay readable.
        const bool edgeBlank = c == QLatin1Char(' ') && (i == 0 || i == text.size() - 1);
        const bool special = c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f
            || (isName && (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || (i == 0 && c == QLatin1Char(';'))));
        // toUpper() is meant for the hex digits but also turns the "x" into "X", which unescape()
        // would not recognise, so it is put back: a backslash goes from "\x5c" over "\X5C" to
        // "\x5C".
        if (special || edgeBlank)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("\\X"), QLatin1String("\\x"));
        else
            out += c;
    }
    return out;
}

// Undoes escape(), but leaves a malformed code as it stands instead of failing, since people may
// edit the file by hand.
QString SettingsStore::unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both digits must be there: in "\x20" the backslash is at 0 and 0 + 3 < 4 holds, while
        // "\x2" is too short and is copied character by character.
        if (c == QLatin1Char('\\') && i + 3 < text.size() + 0 && text.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // Together with the loop's own step this passes the four characters of the code.
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {

// Windows-1252: Latin-1 except for 0x80..0x9F.
QString fromWindows1252(const QByteArray& bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

// A line as UTF-8, or as Windows-1252 when it is not UTF-8.
QString decodeLine(const QByteArray& bytes, bool* wasUtf8)
{
    // Stateless makes a sequence cut off at the end of the line an error, rather than something
    // kept for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result becomes a QString, so hasError() may be asked only
    // after this line.
    QString text = utf8(bytes);
    *wasUtf8 = !utf8.hasError();
    return *wasUtf8 ? text : fromWindows1252(bytes);
}

// Gives an iterator into the caller's own list, or its end() when no spelling matches. A template
// so that it works on the constant lists of read() as well as on those that write() and
// deleteKey() change.
template <typename List, typename Name>
auto findName(List& list, const QString& name, Name nameOf)
{
    // The exact spelling first, then any spelling.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return nameOf(e) == name; });
    if (it == list.end())
        it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return sameName(nameOf(e), name); });
    return it;
}

} // namespace

// Goes through the lines once. The section being filled is the last in the list, and comments wait
// in pendingComments until the next key, header or end of file shows where they belong. Lines it
// reports as neither section, key nor comment, or as a key outside any section, are not in the
// result, so the notes are what tells modify() to keep a copy first.
QList<SettingsStore::Section> SettingsStore::parse(const QByteArray& content, ParseNotes* notes)
{
    QList<Section> sections;
    QStringList pendingComments;
    ParseNotes local;
    ParseNotes& n = notes ? *notes : local;
    int lineNumber = 0;
    // Splitting the bytes before decoding lets each line choose its own encoding, so one line in
    // Windows-1252 does not spoil the others. In UTF-8 the newline byte never occurs inside a
    // longer character.
    for (QByteArray bytes : content.split('\n')) {
        ++lineNumber;
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        // A byte order mark would otherwise become part of the first line and hide a header or
        // comment there.
        if (lineNumber == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        bool utf8 = true;
        const QString line = decodeLine(bytes, &utf8);
        if (!utf8)
            n.notUnderstood << QStringLiteral("line %1: not UTF-8, read as Windows-1252").arg(lineNumber);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char(';'))) {
            pendingComments << line;
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = unescape(line.mid(1, line.size() - 2));
            // Names are compared without case, so the result never holds two sections whose names
            // differ only in case; lookups can rely on the first match.
            auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return sameName(s.name, name); });
            if (!sections.isEmpty()) {
                // Comments between two sections stay at the end of the first.
                sections.last().trailingComments += pendingComments;
                pendingComments.clear();
            }
            if (it == sections.end()) {
                // Comments are still pending here only for the first section of the file, because
                // the step above has given later ones to the section before.
                sections.append(Section{name, {}, pendingComments, {}, {}});
                pendingComments.clear();
            } else { // a repeated header continues the earlier section
                const int from = int(it - sections.begin());
                // The comments at the top of the file stay at the top when
                // the first section moves on.
                if (from == 0 && sections.size() > 1) {
                    sections[1].leadingComments = sections[0].leadingComments + sections[1].leadingComments;
                    sections[0].leadingComments.clear();
                }
                // Keys go to sections.last(), so the continued section has to move to the end.
                // With [A], [B], [A] the order becomes B, A, and a rewrite stores it that way.
                sections.move(from, sections.size() - 1);
            }
            continue;
        }
        // The first "=" ends the key, as escape() leaves none in a name: "a=b=c" is key "a" with
        // value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || sections.isEmpty()) {
            n.notUnderstood << QStringLiteral("line %1: %2").arg(lineNumber).arg(eq < 0 ? QStringLiteral("neither a section, a key nor a comment") : QStringLiteral("a key outside any section"));
            continue;
        }
        const QString key = unescape(line.left(eq));
        const QString value = unescape(line.mid(eq + 1));
        Section& section = sections.last();
        Entries& entries = section.entries;
        // Keys differing only in case are kept apart; the same key twice
        // keeps its last value.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& p) { return p.first == key; });
        if (it == entries.end()) {
            entries.append({key, value});
        } else {
            // A repeat with the same value loses nothing in a rewrite and is not noted. With a
            // different one the key keeps its first place: a=1, b=2, a=3 gives a=3, b=2.
            if (it->second != value)
                n.notUnderstood << QStringLiteral("line %1: key \"%2\" given again").arg(lineNumber).arg(key);
            it->second = value;
        }
        if (!pendingComments.isEmpty()) {
            // Appended rather than assigned, so a key given twice keeps the comments of both
            // places.
            section.commentsBefore[key] += pendingComments;
            pendingComments.clear();
        }
    }
    // Comments at the end of the file have no key after them. In a file of nothing but comments a
    // nameless section carries them, which serialise() writes without a header.
    if (!pendingComments.isEmpty()) {
        if (sections.isEmpty())
            sections.append(Section{QString(), {}, pendingComments, {}, {}});
        else
            sections.last().trailingComments += pendingComments;
    }
    return sections;
}

// Writes the sections in list order with one blank line after each that has a header. Comment
// lines go out as they were read, without escaping.
QByteArray SettingsStore::serialise(const QList<Section>& sections)
{
    QString out;
    for (const Section& s : sections) {
        for (const QString& c : s.leadingComments)
            out += c + QLatin1Char('\n');
        const bool hasComments = !s.trailingComments.isEmpty() || !s.commentsBefore.isEmpty();
        // A named section with neither keys nor comments is left out, so its header disappears
        // from the file once its last key is deleted.
        if (s.entries.isEmpty() && (!hasComments || s.name.isEmpty())) {
            // Without a header of their own, comments after a section are
            // read back as its last lines: write them before its blank line.
            const bool afterSection = !s.trailingComments.isEmpty() && out.endsWith(QStringLiteral("\n\n"));
            if (afterSection)
                out.chop(1);
            // After "[A]", "k=v" and a blank line, the blank is taken off, the comments follow
            // "k=v", and the blank is put back behind them.
            for (const QString& c : s.trailingComments)
                out += c + QLatin1Char('\n');
            if (afterSection)
                out += QLatin1Char('\n');
            continue;
        }
        out += QLatin1Char('[') + escape(s.name, true) + QStringLiteral("]\n");
        for (const auto& [key, value] : s.entries) {
            for (const QString& c : s.commentsBefore.value(key))
                out += c + QLatin1Char('\n');
            out += escape(key, true) + QLatin1Char('=') + escape(value, false) + QLatin1Char('\n');
        }
        for (const QString& c : s.trailingComments)
            out += c + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

SettingsStore::Stamp SettingsStore::stampOf(const QString& file)
{
    Stamp st;
    struct stat info {};
    // A file that cannot be examined gives the default stamp, so two looks at a missing file
    // compare equal and the cache still holds.
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return st;
    st.exists = true;
    st.device = quint64(info.st_dev);
    st.inode = quint64(info.st_ino);
    st.size = qint64(info.st_size);
    st.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // The change time is kept too, because a program can set the modification time back to an old
    // value.
    st.ctimeNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return st;
}

// Leaves the stamp to sections(), which took it before reading the bytes.
void SettingsStore::remember(const QList<Section>& sections, const QByteArray& raw) const
{
    m_cache = sections;
    m_cacheRaw = raw;
    m_cacheValid = true;
}

const QList<SettingsStore::Section>& SettingsStore::sections() const
{
    if (m_oneLookDepth > 0 && m_lookedOnce && m_cacheValid)
        return m_cache;
    m_lookedOnce = m_oneLookDepth > 0;
    ++m_looks;
    const Stamp now = stampOf(m_file);
    if (m_cacheValid && now == m_cacheStamp) {
        // A file changed twice within its time stamps' granularity looks
        // unchanged: while its last change is that recent, the bytes decide.
        struct timespec clock {};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        const qint64 nowNs = qint64(clock.tv_sec) * 1000000000 + clock.tv_nsec;
        if (!now.exists || nowNs - std::max(now.mtimeNs, now.ctimeNs) >= 2000000000LL)
            return m_cache;
    }
    QByteArray raw;
    if (now.exists) {
        QFile f(m_file);
        if (f.open(QIODevice::ReadOnly))
            raw = f.readAll();
    }
    if (!m_cacheValid || raw != m_cacheRaw) {
        ++m_parses;
        remember(parse(raw), raw);
    }
    m_cacheStamp = now;
    return m_cache;
}

// Reads the file itself, never the cache, so that modify() starts from what is on disk while it
// holds the lock.
QList<SettingsStore::Section> SettingsStore::load(ParseNotes* notes, QByteArray* raw) const
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = f.readAll();
    if (raw)
        *raw = content;
    return parse(content, notes);
}

void SettingsStore::save(const QList<Section>& sections)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // The new content goes to a temporary file that commit() renames over the old one, so readers
    // see either the whole old file or the whole new one.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        throw Failure(f.error(), QStringLiteral("Cannot write the settings file %1: %2").arg(m_file, f.errorString()));
    ::fchmod(f.handle(), S_IRUSR | S_IWUSR);
    // The result need not be checked here: after a failed write commit() refuses to replace the
    // file and returns false.
    f.write(serialise(sections));
    if (!f.commit())
        throw Failure(f.error(), QStringLiteral("Cannot write the settings file %1: %2").arg(m_file, f.errorString()));
}

// Keeps the file as it was beside it: the first of settings.ini.bak,
// settings.ini.bak.1, ... that is free or already holds these bytes.
void SettingsStore::keepCopy(const QByteArray& raw, const ParseNotes& notes)
{
    QString copy;
    // Tries ".bak" for 0, then ".bak.1" up to ".bak.99".
    for (int i = 0; i < 100; ++i) {
        const QString candidate = m_file + QStringLiteral(".bak") + (i ? QStringLiteral(".%1").arg(i) : QString());
        QFile existing(candidate);
        if (!existing.exists()) {
            copy = candidate;
            break;
        }
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == raw)
            return; // kept before
    }
    // All hundred names hold other content. Throwing here stops modify() before save(), so the
    // settings file is not touched.
    if (copy.isEmpty())
        throw Failure(EEXIST, QStringLiteral("The settings file %1 holds lines the program does not understand, and no copy of it "
                                             "can be kept beside it; it was left as it is.")
                                  .arg(m_file));
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(out.error(), QStringLiteral("Cannot keep a copy of the settings file as %1: %2").arg(copy, out.errorString()));
    ::fchmod(out.handle(), S_IRUSR | S_IWUSR);
    out.write(raw);
    if (!out.commit())
        throw Failure(out.error(), QStringLiteral("Cannot keep a copy of the settings file as %1: %2").arg(copy, out.errorString()));
    if (m_notice) {
        // The message stays short: of seven reasons it gives the first five and "and 2 more".
        QStringList reasons = notes.notUnderstood.mid(0, 5);
        if (notes.notUnderstood.size() > 5)
            reasons << QStringLiteral("and %1 more").arg(notes.notUnderstood.size() - 5);
        m_notice(QStringLiteral("The settings file %1 held lines the program does not understand (%2). It was kept as it was in %3 "
                                "before the program rewrote it.")
                     .arg(m_file, reasons.join(QStringLiteral("; ")), copy));
    }
}

// The one way to change the file. The callback edits the loaded list and returns whether anything
// changed; on false nothing is written and no copy is made. Failures are thrown before the
// settings file is replaced.
template <typename F>
void SettingsStore::modify(F&& change)
{
    const QString folder = QFileInfo(m_file).absolutePath();
    // The lock file lies in the same folder, so the folder must exist before the lock can be
    // taken.
    QDir().mkpath(folder);
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw Failure(ENOENT, QStringLiteral("The settings folder %1 does not exist and cannot be created.").arg(folder));
    if (!folderInfo.isWritable())
        throw Failure(EACCES, QStringLiteral("The settings folder %1 cannot be written (permission denied).").arg(folder));
    // Held until the function returns or throws, so loading, changing and saving are one step for
    // other programs that use the same lock.
    QLockFile lock(m_file + QStringLiteral(".lock"));
    // A lock older than ten seconds may be taken over as stale, so the work done under it has to
    // stay well below that; waiting for it ends after five seconds.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        if (lock.error() == QLockFile::LockFailedError)
            throw Failure(err::InvalidProcedureCall, QStringLiteral("The settings file %1 is locked by another program.").arg(m_file));
        throw Failure(EACCES, QStringLiteral("The settings folder %1 cannot be written (the lock file cannot be made).").arg(folder));
    }
    ParseNotes notes;
    QByteArray raw;
    QList<Section> sections = load(&notes, &raw);
    if (!change(sections))
        return;
    // The copy comes before save(), as afterwards the lines that were not understood would be
    // gone.
    if (!notes.notUnderstood.isEmpty())
        keepCopy(raw, notes);
    save(sections);
    // The next read parses the file as written.
    m_cacheValid = false;
}

QString SettingsStore::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    for (const Section& s : sections()) {
        if (!sameName(s.name, section))
            continue;
        const auto e = findName(s.entries, key, [](const auto& p) { return p.first; });
        if (e != s.entries.end())
            return e->second;
    }
    return defaultValue;
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value)
{
    modify([&](QList<Section>& sections) {
        auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return sameName(s.name, section); });
        if (it == sections.end()) {
            sections.append(Section{section, {}, {}, {}, {}});
            // append() may move the list's storage, so the iterator is fetched again.
            it = sections.end() - 1;
        }
        // A key found under another spelling keeps its stored one: writing "MILL" where only
        // "Mill" exists changes the value of "Mill". An equal value returns false and spares the
        // rewrite.
        auto e = findName(it->entries, key, [](const auto& p) { return p.first; });
        if (e == it->entries.end())
            it->entries.append({key, value});
        else if (e->second == value)
            return false;
        else
            e->second = value;
        return true;
    });
}

static std::optional<SettingsStore::Entries> entriesOf(const QList<SettingsStore::Section>& sections, const QString& section)
{
    for (const SettingsStore::Section& s : sections)
        if (sameName(s.name, section))
            return s.entries.isEmpty() ? std::nullopt : std::optional<SettingsStore::Entries>(s.entries);
    return std::nullopt;
}

std::optional<SettingsStore::Entries> SettingsStore::list(const QString& section) const
{
    return entriesOf(sections(), section);
}

std::optional<SettingsStore::Entries> SettingsStore::listAsSeen(const QString& section) const
{
    return entriesOf(m_cacheValid ? m_cache : sections(), section);
}

// Removes one key, the exact spelling first. If "Mill" and "MILL" both exist, deleting "MILL"
// leaves "Mill", which a later read of "MILL" then finds. An absent key leaves the file alone.
void SettingsStore::deleteKey(const QString& section, const QString& key)
{
    modify([&](QList<Section>& sections) {
        for (Section& s : sections) {
            if (!sameName(s.name, section))
                continue;
            const auto e = findName(s.entries, key, [](const auto& p) { return p.first; });
            if (e == s.entries.end())
                return false;
            // Must come before erase(), which makes e and the key it points to invalid.
            s.commentsBefore.remove(e->first);
            s.entries.erase(e);
            return true;
        }
        return false;
    });
}

void SettingsStore::deleteApplication()
{
    modify([](QList<Section>& sections) {
        // Comments go with their sections, so an empty file remains; the file itself is not
        // removed.
        sections.clear();
        return true;
    });
}

bool SettingsStore::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The null default marks a missing key, so the caller's default is used for that case alone
    // and text that is no Boolean still throws.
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
    // Numbers count as Booleans too: "0" is false, "-1" and "0.5" are true.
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
    // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The range applies to the rounded number, so 100.4 passes with a maximum of 100. Checking
    // comes before the cast, which is undefined for a double that does not fit.
    if (rounded < double(min) || rounded > double(max))
        throw Failure(err::Overflow, QStringLiteral("Overflow"));
    return qint64(rounded);
}

} // namespace tarn
