#pragma once
// Records the engine's toasts (UiHooks::weakHintShow) while it lives; the
// hooks it found are put back when it goes.

#include <mutex>
#include <string>
#include <vector>

#include "helper/ProcessHelper/UiHooks.h"

class ToastRecorder {
public:
    ToastRecorder() : saved_(GetUiHooks()) {
        {
            std::lock_guard<std::mutex> g(mutex());
            texts().clear();
        }
        UiHooks hooks = saved_;
        hooks.weakHintShow = &record;
        SetUiHooks(hooks);
    }
    ~ToastRecorder() { SetUiHooks(saved_); }
    ToastRecorder(const ToastRecorder&) = delete;
    ToastRecorder& operator=(const ToastRecorder&) = delete;

    // The error toasts shown so far.
    std::vector<std::wstring> errors() const {
        std::lock_guard<std::mutex> g(mutex());
        return texts();
    }

private:
    static void record(int, const std::wstring& text, bool error) {
        if (!error) return;
        std::lock_guard<std::mutex> g(mutex());
        texts().push_back(text);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::wstring>& texts() {
        static std::vector<std::wstring> t;
        return t;
    }
    UiHooks saved_;
};
