#pragma once
// The handlers of one job kind can live in a small class of their own,
// made for each job on the engine: a JobKind, built from the engine it
// serves. The install files' dispatch tables name such a member the same way
// as one of ProcessHelper; RunHandler calls either.

#include <type_traits>

#include "results/MemberOf.h"

class ProcessHelper;

// Base of a job kind's class: the engine whose job it serves.
class JobKind {
public:
    explicit JobKind(ProcessHelper& ph) : ph_(ph) {}

protected:
    ProcessHelper& ph_;
};

template <auto Member, class T>
void RunHandler(ProcessHelper& ph, T& job) {
    using Kind = typename MemberOf<decltype(Member)>::Class;
    if constexpr (std::is_same_v<Kind, ProcessHelper>) {
        (ph.*Member)(job);
    } else {
        Kind kind(ph);
        (kind.*Member)(job);
    }
}
