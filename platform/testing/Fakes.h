#pragma once
// Recording fakes of the platform services, for tests.
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/DocumentOpener.h"
#include "platform/Failure.h"
#include "platform/Launcher.h"
#include "platform/FolderDialogs.h"
#include "platform/NetworkProbe.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SaveFileDialog.h"
#include "platform/SoundPlayer.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tarn::testing {

struct ShownBox {
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    QString title;
    bool modal = true; // false for a box that did not wait for its answer
};

class FakePrompt final : public Prompt {
public:
    MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override
    {
        shown.append({text, icon, buttons, title});
        if (!answers.empty()) {
            const MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgResult::Yes;
        case MsgButtons::RetryCancel: return MsgResult::Cancel;
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        default: return MsgResult::Ok;
        }
    }
    void notify(const QString& text, MsgIcon icon, const QString& title) override
    {
        shown.append({text, icon, MsgButtons::Ok, title, false});
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& b : shown)
            t << b.text;
        return t;
    }
    void clear() { shown.clear(); }

    QList<ShownBox> shown;
    std::deque<MsgResult> answers; // scripted answers, first in first out
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& waveFile) override { played << waveFile; }
    void stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

class FakeClock final : public Clock {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
};

// A network where every address answers unless told otherwise. Names map to
// addresses through `hosts`; folders map to their shares through `shares`.
class FakeNetworkProbe final : public NetworkProbe {
public:
    bool networkAlive() override { return alive; }
    int ping(const QString& address, int timeoutMs, const QByteArray& payload) override
    {
        pings << address;
        lastTimeout = timeoutMs;
        lastPayload = payload;
        if (address.isEmpty())
            return echo::InvalidAddress;
        return silent.contains(address) ? echo::TimedOut : echo::Success;
    }
    void startEcho(const QString& address, int timeoutMs, const QByteArray& payload, QObject* context,
                   std::function<void(int)> done) override
    {
        if (holdAnswers && !address.isEmpty()) {
            const int status = ping(address, timeoutMs, payload);
            ++echoesOut;
            held.push_back(Held{QPointer<QObject>(context), std::move(done), status});
            return;
        }
        if (!deferred || address.isEmpty()) {
            done(ping(address, timeoutMs, payload));
            return;
        }
        pings << address;
        lastTimeout = timeoutMs;
        lastPayload = payload;
        // A silent address never answers: its echo ends at the time-out.
        const bool answers = !silent.contains(address);
        ++echoesOut;
        QTimer::singleShot(answers ? answerDelayMs : timeoutMs, context, [this, done, answers] {
            --echoesOut;
            done(answers ? echo::Success : echo::TimedOut);
        });
    }
    // Gives the held answers, in the order their echoes went out, to the
    // receivers that still exist.
    void releaseHeld()
    {
        std::vector<Held> answers;
        answers.swap(held);
        for (Held& h : answers) {
            --echoesOut;
            if (h.context)
                h.done(h.status);
        }
    }
    QString lookupHost(const QString& name) override
    {
        if (name.isEmpty())
            return ownAddress;
        return hosts.value(name.toLower());
    }
    ShareInfo shareFor(const QString& path) override
    {
        for (auto it = shares.cbegin(); it != shares.cend(); ++it)
            if (path.startsWith(it.key()))
                return it.value();
        return ShareInfo{};
    }
    QByteArray ethernetAddress() override { return mac; }

    bool alive = true;
    QStringList silent; // addresses that never answer
    // Echoes answered from the event loop (after `answerDelayMs`, or for a
    // silent address at the time-out) instead of at once.
    bool deferred = false;
    int answerDelayMs = 0;
    // Echoes whose answers wait for releaseHeld() (a station's answer that
    // arrives late, after the test changed something).
    bool holdAnswers = false;
    struct Held {
        QPointer<QObject> context;
        std::function<void(int)> done;
        int status;
    };
    std::vector<Held> held;
    int echoesOut = 0;
    QStringList pings; // every address pinged, in order
    int lastTimeout = 0;
    QByteArray lastPayload;
    QString ownAddress = QStringLiteral("127.0.0.1");
    QMap<QString, QString> hosts;
    QMap<QString, ShareInfo> shares;
    QByteArray mac = QByteArray::fromHex("0010A4C3B2F1");
};

// A folder chooser that records what it was asked and gives scripted
// answers, first in first out; nothing scripted means Cancel.
class FakeFolderChooser final : public FolderChooser {
public:
    struct Request {
        QString title;
        QStringList startPlaces;
    };
    std::optional<QString> chooseFolder(const QString& title, const QStringList& startPlaces) override
    {
        requests.append({title, startPlaces});
        if (answers.empty())
            return std::nullopt;
        const std::optional<QString> r = answers.front();
        answers.pop_front();
        return r;
    }

    QList<Request> requests;
    std::deque<std::optional<QString>> answers;
};

// Printers by name. Every job is recorded line by line (text, font, page);
// `output`, when set, also prints each job for real (a PDF file in tests).
// `failing` makes every job fail to start, as a printer that is off would.
struct PrintedLine {
    QString text;
    PrintFont font;
    int page; // 1-based
};

struct RecordedJob {
    QString printer;
    int copies = 1;
    double leftInches = 0;
    QList<PrintedLine> lines;
    int pages = 1;
    bool ended = false;
    bool aborted = false;
    QStringList texts() const
    {
        QStringList t;
        for (const auto& l : lines)
            t << l.text;
        return t;
    }
};

class FakePrinters final : public Printers {
public:
    using Output = std::function<std::unique_ptr<PrintJob>(const QString& printer, int copies, double leftInches)>;

    QStringList names() const override { return installed; }
    QString defaultName() const override { return defaultPrinter; }
    std::unique_ptr<PrintJob> begin(const QString& printer, int copies, double leftInches) override
    {
        ++attempts;
        if (failing)
            throw Failure(failNumber, failText);
        if (printer.isEmpty() || !installed.contains(printer))
            throw Failure(err::PrinterError, QStringLiteral("Printer error"));
        std::unique_ptr<PrintJob> out = output ? output(printer, copies, leftInches) : nullptr;
        jobs.append(RecordedJob{printer, copies, leftInches, {}, 1, false, false});
        return std::make_unique<Job>(*this, jobs.size() - 1, std::move(out));
    }

    // Paged documents (the printed report): recorded in `jobs` like a line
    // job (no lines); painted by `pagedOutput` (a PDF file in tests).
    using PagedOutput = std::function<std::unique_ptr<PageJob>(const QString& printer, int copies)>;
    std::unique_ptr<PageJob> beginPages(const QString& printer, int copies) override
    {
        ++attempts;
        if (failing)
            throw Failure(failNumber, failText);
        if (printer.isEmpty() || !installed.contains(printer) || !pagedOutput)
            throw Failure(err::PrinterError, QStringLiteral("Printer error"));
        jobs.append(RecordedJob{printer, copies, 0, {}, 1, false, false});
        return pagedOutput(printer, copies);
    }
    PagedOutput pagedOutput;

    QStringList installed;
    QString defaultPrinter;
    bool failing = false;
    long failNumber = err::PrinterError;
    QString failText = QStringLiteral("Printer error");
    Output output;
    QList<RecordedJob> jobs;
    int attempts = 0;

private:
    class Job final : public PrintJob {
    public:
        Job(FakePrinters& owner, qsizetype index, std::unique_ptr<PrintJob> out)
            : m_owner(owner), m_index(index), m_out(std::move(out)) {}
        void setFont(const PrintFont& font) override
        {
            m_font = font;
            if (m_out)
                m_out->setFont(font);
        }
        void printLine(const QString& text) override
        {
            RecordedJob& job = m_owner.jobs[m_index];
            if (m_break) {
                m_break = false;
                ++job.pages;
            }
            job.lines.append({text, m_font, job.pages});
            if (m_out)
                m_out->printLine(text);
        }
        void newPage() override
        {
            m_break = true;
            if (m_out)
                m_out->newPage();
        }
        void end() override
        {
            if (m_out)
                m_out->end();
            m_owner.jobs[m_index].ended = true;
        }
        void abort() override
        {
            if (m_out)
                m_out->abort();
            m_owner.jobs[m_index].aborted = true;
        }

    private:
        FakePrinters& m_owner;
        qsizetype m_index;
        std::unique_ptr<PrintJob> m_out;
        PrintFont m_font;
        bool m_break = false;
    };
};

class FakeClipboard final : public Clipboard {
public:
    void clear() override
    {
        ++clears;
        m_text.clear();
    }
    void setText(const QString& text) override { m_text = text; }
    QString text() const override { return m_text; }
    int clears = 0;

private:
    QString m_text;
};

// Programs that are "installed" by name; starts are recorded, never run.
class FakeLauncher final : public Launcher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    QString findProgram(const QString& name) const override { return installed.value(name); }
    bool start(const QString& program, const QStringList& arguments) override
    {
        started.append({program, arguments});
        return true;
    }
    QMap<QString, QString> installed; // name -> full path
    QList<Start> started;
};

// A save-file dialog that records what it was asked and gives scripted
// answers, first in first out; nothing scripted means Cancel.
class FakeSaveFileDialog final : public SaveFileDialog {
public:
    std::optional<QString> saveFile(const SaveFileRequest& request) override
    {
        requests.append(request);
        if (answers.empty())
            return std::nullopt;
        const std::optional<QString> r = answers.front();
        answers.pop_front();
        return r;
    }
    QList<SaveFileRequest> requests;
    std::deque<std::optional<QString>> answers;
};

// The desktop's programs by MIME type; files handed over are recorded.
class FakeDocumentOpener final : public DocumentOpener {
public:
    bool hasProgramFor(const QString& mimeType) const override { return programs.contains(mimeType); }
    bool open(const QString& path) override
    {
        opened << path;
        return openSucceeds;
    }
    QStringList programs; // MIME types with a program
    QStringList opened;
    bool openSucceeds = true;
};

} // namespace tarn::testing
