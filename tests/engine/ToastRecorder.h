#pragma once
// Records the engine's toasts (kEngineToast results) while it lives: it is
// the process's result receiver in front of the one attached before, to
// which it hands every result on, toasts too; that one is attached again
// when it goes. Every toast raised is recorded, none coalesced away.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ResultKinds.h"
#include "results/ResultKind.h"

class ToastRecorder {
public:
    ToastRecorder()
    {
        Sink& s = sink();
        {
            std::lock_guard<std::mutex> g(s.lock);
            s.errors.clear();
        }
        s.next.store(ResultHandOff::process().attach(&s));
    }
    ~ToastRecorder() { ResultHandOff::process().attach(sink().next.load()); }
    ToastRecorder(const ToastRecorder&) = delete;
    ToastRecorder& operator=(const ToastRecorder&) = delete;

    // The error toasts raised so far.
    std::vector<std::wstring> errors() const
    {
        std::lock_guard<std::mutex> g(sink().lock);
        return sink().errors;
    }

private:
    // Never destroyed: a worker that loaded it as the receiver just before
    // the recorder went still finds it (and the receiver after it, which
    // outlives the recorder).
    struct Sink final : ResultSink {
        std::mutex lock;
        std::vector<std::wstring> errors;
        std::atomic<ResultSink*> next{nullptr};
        void deliver(int kindId, TaskPayload& payload) override
        {
            if (kindId == kEngineToast.id)
                if (const EngineToast* toast = payload.as<EngineToast>(); toast && toast->error) {
                    std::lock_guard<std::mutex> g(lock);
                    errors.push_back(toast->text);
                }
            if (ResultSink* to = next.load()) to->deliver(kindId, payload);
        }
    };
    static Sink& sink()
    {
        static Sink* s = new Sink;
        return *s;
    }
};
