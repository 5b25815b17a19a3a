#pragma once
// A share that hangs, inside the test program: every file request the SQLite
// library makes on a file under a hung folder (open, read, write, lock, size,
// existence) waits until the test releases the folder, as every request to a
// dead NFS or SMB server waits. The station's own driver is the one that
// hangs, so the tests see the program exactly as a hung share leaves it (its
// worker stuck inside a read), without a FUSE mount. (The black-box form of
// the same, with a real mount, is tests/share-faults.sh.)
//
// It works as SQLite's default file layer, passing everything through to the
// layer that was the default before; it is put in place once, by the first
// HungShare, and stays for the rest of the program.
#include <QString>

namespace tarn::testing {

class HungShare {
public:
    // Watches `folder` (and everything below it); it answers until hang().
    // The thread that makes it is taken for the window thread: its requests
    // to the hung folder are counted (windowThreadRequests) and let through.
    explicit HungShare(const QString& folder);
    // Releases the folder, then waits (at most 10 s) until no request to it
    // is still held.
    ~HungShare();
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    void hang();
    // The held requests go on and complete normally.
    void release();
    // Waits, letting nothing else run, until `count` requests are held
    // (false after `limitMs`).
    bool waitUntilHeld(int count = 1, int limitMs = 10000) const;
    // Requests held now.
    int held() const;
    // Database connections opened on files under the folder so far (held
    // opens included), open now, and the most open at the same time.
    int opened() const;
    int openNow() const;
    int mostOpenAtOnce() const;
    // Waits until no connection to the folder is open (false after `limitMs`).
    bool waitUntilClosed(int limitMs = 10000) const;
    // Requests to the hung folder made by the window thread.
    int windowThreadRequests() const;

    // While one lives, this thread is the station itself, writing its own
    // folder (locally, not over the share): its requests always go through.
    class StationSide {
    public:
        StationSide();
        ~StationSide();
        StationSide(const StationSide&) = delete;
        StationSide& operator=(const StationSide&) = delete;

    private:
        bool m_before;
    };

private:
    QString m_folder;
};

} // namespace tarn::testing
