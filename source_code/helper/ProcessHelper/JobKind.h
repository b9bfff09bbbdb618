#pragma once
// The handlers of one job kind can live in a small class of their own,
// made for each job on the engine: a JobKind, built from the engine it
// serves. The install files' dispatch tables name such a member the same way
// as one of ProcessHelper; RunHandler calls either.

#include <type_traits>

class ProcessHelper;

// Base of a job kind's class: the engine whose job it serves.
class JobKind {
public:
    explicit JobKind(ProcessHelper& ph) : ph_(ph) {}

protected:
    ProcessHelper& ph_;
};

namespace job_kind_detail {

template <class M>
struct MemberClass;
template <class C, class T>
struct MemberClass<void (C::*)(T&)> {
    using type = C;
};

}  // namespace job_kind_detail

template <auto Member, class T>
void RunHandler(ProcessHelper& ph, T& job) {
    using Kind = typename job_kind_detail::MemberClass<decltype(Member)>::type;
    if constexpr (std::is_same_v<Kind, ProcessHelper>) {
        (ph.*Member)(job);
    } else {
        Kind kind(ph);
        (kind.*Member)(job);
    }
}
