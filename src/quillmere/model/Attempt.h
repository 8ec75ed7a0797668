#pragma once
// One step of the window's that may fail (a read, a write), run where it is
// called: its value, or the plain sentence of why it failed, which is what
// the window logs and shows. A failed step of several leaves the others to
// run; each keeps its own outcome. Attempt<void> is a step that gives no
// value: done, or the sentence.
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "stillbrook/model/PlainError.h"

namespace quillmere {

template <typename T>
class Attempt {
public:
    static Attempt done(T value) { return Attempt(std::in_place_index<0>, std::move(value)); }
    static Attempt failed(std::string sentence) {
        return Attempt(std::in_place_index<1>, std::move(sentence));
    }

    explicit operator bool() const { return outcome_.index() == 0; }
    T& operator*() { return std::get<0>(outcome_); }
    const T& operator*() const { return std::get<0>(outcome_); }
    T* operator->() { return &std::get<0>(outcome_); }
    const T* operator->() const { return &std::get<0>(outcome_); }
    // The sentence of the failure; none when the step worked.
    const std::string* failure() const { return std::get_if<1>(&outcome_); }

private:
    template <std::size_t Index, typename Value>
    Attempt(std::in_place_index_t<Index> index, Value&& value)
        : outcome_(index, std::forward<Value>(value)) {}
    std::variant<T, std::string> outcome_;
};

template <>
class Attempt<void> {
public:
    static Attempt done() { return Attempt(std::nullopt); }
    static Attempt failed(std::string sentence) { return Attempt(std::move(sentence)); }

    explicit operator bool() const { return !failure_; }
    // The sentence of the failure; none when the step worked.
    const std::string* failure() const { return failure_ ? &*failure_ : nullptr; }

private:
    explicit Attempt(std::optional<std::string> failure) : failure_(std::move(failure)) {}
    std::optional<std::string> failure_;
};

// Runs `step` now: what it returns, or the sentence of what it threw. A step
// that returns nothing gives an Attempt<void>.
template <typename Step>
auto attempt(Step&& step) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Step&>>;
    try {
        if constexpr (std::is_void_v<Result>) {
            step();
            return Attempt<void>::done();
        } else {
            return Attempt<Result>::done(step());
        }
    } catch (...) {
        return Attempt<Result>::failed(stillbrook::PlainError::describe(std::current_exception()));
    }
}

}  // namespace quillmere
