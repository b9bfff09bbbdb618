// Results of the process's engine and store routed to a test's function:
// attached to the process's result sink (ResultHandOff) while a
// ResultsAttached lives, the receiver before it attached again afterwards.
// The engine's workers that may deliver are stopped before it goes.
#pragma once

#include "results/ResultKind.h"

namespace qmtest {

class ResultsAttached {
public:
    explicit ResultsAttached(ResultFunctionSink::Fn fn) : sink_(fn), before_(ResultHandOff::process().attach(&sink_)) {}
    ~ResultsAttached() { ResultHandOff::process().attach(before_); }
    ResultsAttached(const ResultsAttached&) = delete;
    ResultsAttached& operator=(const ResultsAttached&) = delete;

    // The receiver attached before this one (null: none).
    ResultSink* before() const { return before_; }

private:
    ResultFunctionSink sink_;
    ResultSink* before_;
};

// Attaches `fn` for the rest of the process (a program's fixture made once).
inline void AttachResultsForProcess(ResultFunctionSink::Fn fn)
{
    static ResultFunctionSink* sink = nullptr;
    delete sink;
    sink = new ResultFunctionSink(fn);
    ResultHandOff::process().attach(sink);
}

}  // namespace qmtest
