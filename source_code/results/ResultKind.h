#pragma once
// Results travel as typed as posts. A result kind names, in one constant,
// the id a result travels under and the record it carries:
//
//   inline constexpr ResultKind<TASK_REMOVE_FILE, RemoveFileJob> kFilesRemoved{};
//
// The engine and the store send by kind (TaskEngine::send, store::deliver),
// so a result only compiles with its kind's record, and the windows register
// their handlers by kind (ResultRoutes::route), so a handler only compiles
// when it takes that record. "Find references" on a kind lands on every
// sender and every handler of it.
//
// Every result goes to one ResultSink, which the engine and the store are
// made with: the dispatcher, which hands it to the UI thread and returns once
// it was handled (a test's recorder in tests).

#include <atomic>
#include <memory>
#include <type_traits>

#include "results/TaskRecords.h"

// The record type of a route or result that carries nothing.
struct NoRecord {};

template <int Id, class R>
struct ResultKind {
    static_assert(!std::is_pointer_v<R> && !std::is_reference_v<R>, "a result kind names a record type");
    static constexpr int id = Id;
    using Record = R;
};

// The payload of a result of `kind`: its record, or nothing for a kind
// without one.
template <int Id, class R>
TaskPayload ResultPayload(const ResultKind<Id, R>&, std::unique_ptr<R> record)
{
    return TaskPayload(std::move(record));
}

// Takes every result the engine and the store deliver, as its kind's id and
// payload (the record the kind names), and returns once it was handled. What
// it leaves in `payload` is destroyed by its own type by the caller.
class ResultSink {
public:
    virtual void deliver(int kindId, TaskPayload& payload) = 0;

protected:
    ~ResultSink() = default;
};

// The process's result sink: the process's engine and store are made with it
// (ProcessHelper::getInstance, DBHelper::getInstance). It hands each result
// to the receiver the UI attached, the dispatcher, from when its window is
// made until it is destroyed (a test attaches a recorder for its length);
// without a receiver the result is dropped, as nothing could show it.
class ResultHandOff final : public ResultSink {
public:
    static ResultHandOff& process();
    void deliver(int kindId, TaskPayload& payload) override;
    // Attaches `receiver` (null: none) and returns the one attached before. A
    // receiver outlives every delivery made to it: it is detached once the
    // workers that may deliver to it are stopped.
    ResultSink* attach(ResultSink* receiver);
    ResultSink* receiver() const;

private:
    ResultHandOff() = default;
    std::atomic<ResultSink*> receiver_{nullptr};
};

// A result sink that hands each result to a function (tests, benchmarks,
// programs without windows).
class ResultFunctionSink final : public ResultSink {
public:
    using Fn = void (*)(int kindId, TaskPayload& payload);
    explicit ResultFunctionSink(Fn fn) : fn_(fn) {}
    void deliver(int kindId, TaskPayload& payload) override
    {
        if (fn_) fn_(kindId, payload);
    }

private:
    Fn fn_;
};
