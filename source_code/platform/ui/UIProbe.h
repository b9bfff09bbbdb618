// A test-only view of what is on screen. When the environment variable
// QUILLMERE_PROBE names a file, the program keeps that file up to date with
// every visible top-level window (title, screen rectangle) and each visible
// control in it (class, name, text, screen rectangle); a plain Qt window with
// a title (a toolkit dialog) lists its widgets by object name and the entries
// of its item views in sight (class "entry", with "selected"). One JSON document
// rewritten whole (through a temporary name) whenever it changes. It only
// reports: input still comes from the window system. The text of a password
// edit is never written. It looks every period while anything happens in
// the program (input, a paint, a result from a worker, a window shown or
// moved: every change on screen follows an event of the UI thread) and
// rests once two looks in a row found no change and no event came between
// them, until the next event: an idle program is not woken by its probe.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class UiProbe : public QObject {
public:
    // Keeps `path` up to date, looking every `periodMs` while awake.
    UiProbe(const QString& path, int periodMs, QObject* parent = nullptr);
    ~UiProbe() override;
    // Nothing happened for a while: waiting for the next event.
    bool resting() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look();

    const QString path_;
    QTimer timer_;
    QByteArray last_;
    static constexpr int kQuietLooks = 2;  // looks without a change or an event before resting
    int quiet_ = 0;
    bool eventSeen_ = false;
};

// Starts the probe when QUILLMERE_PROBE is set (every 50 ms, or
// QUILLMERE_PROBE_MS: 1-1000); call once on the UI thread
// after the application object exists. Returns whether it started.
bool StartUiProbeFromEnvironment();

// The probe's document for the windows shown now.
QByteArray UiProbeSnapshot();
