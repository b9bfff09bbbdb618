#include "results/ResultKind.h"

ResultHandOff& ResultHandOff::process()
{
    // Never destroyed: a worker that outlives main still finds it.
    static ResultHandOff* handOff = new ResultHandOff();
    return *handOff;
}

void ResultHandOff::deliver(int kindId, TaskPayload& payload)
{
    if (ResultSink* to = receiver_.load()) to->deliver(kindId, payload);
}

ResultSink* ResultHandOff::attach(ResultSink* receiver) { return receiver_.exchange(receiver); }

ResultSink* ResultHandOff::receiver() const { return receiver_.load(); }
