// A test-only view of what is on screen. When the environment variable
// QUILLMERE_PROBE names a file, the program keeps that file up to date with
// every visible top-level window (title, screen rectangle) and each visible
// control in it (class, name, text, screen rectangle); a plain Qt window with
// a title (a toolkit dialog) lists its widgets by object name and the entries
// of its item views in sight (class "entry", with "selected"). One JSON document
// rewritten whole (through a temporary name) whenever it changes. It only
// reports: input still comes from the window system. The text of a password
// edit is never written.
#pragma once

#include <QByteArray>

// Starts the probe when QUILLMERE_PROBE is set; call once on the UI thread
// after the application object exists. Returns whether it started.
bool StartUiProbeFromEnvironment();

// The probe's document for the windows shown now.
QByteArray UiProbeSnapshot();
