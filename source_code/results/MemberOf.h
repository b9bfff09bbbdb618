#pragma once
// What a handler named by a member pointer `void (C::*)(A...)` is: its class,
// how many arguments it takes and, for one taking a single reference, the
// type referred to. Job routes (JobRoute.h, JobKind.h) and result routes
// (ResultRoutes.h) read their handlers' families and records through it.

#include <cstddef>
#include <type_traits>

template <class M>
struct MemberOf;

template <class C, class... A>
struct MemberOf<void (C::*)(A...)> {
    using Class = C;
    static constexpr std::size_t arity = sizeof...(A);
};

// The record of a handler that takes one by reference (`void (C::*)(R&)`),
// without its const; void for any other handler.
template <class M>
struct MemberRecord {
    using type = void;
};
template <class C, class R>
struct MemberRecord<void (C::*)(R&)> {
    using type = std::remove_const_t<R>;
};
