#pragma once
// The audit's procedure is written as it runs, one probe after the other ("send this, look at the
// answer, choose the next"), in C++20 coroutines: a Tache<T> is a step that may wait for probes
// and gives a T. It starts when it is awaited (co_await), its caller resumes when it ends, an
// exception it throws comes out of the co_await. A step waits for an answer by awaiting a
// Suspension: the whole chain of steps is then suspended, and the driver (Auditeur) resumes it
// through its Reprise once the answer has come. Standard C++ only.
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace vantrel::cli::audit {

template <class T> class Tache;

namespace detail {

struct PromesseBase {
    std::coroutine_handle<> suite = std::noop_coroutine();
    std::exception_ptr exception;

    std::suspend_always initial_suspend() noexcept { return {}; }
    // The caller goes on where it awaited, in the same resumption.
    struct Fin {
        bool await_ready() noexcept { return false; }
        template <class P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept
        {
            return h.promise().suite;
        }
        void await_resume() noexcept {}
    };
    Fin final_suspend() noexcept { return {}; }
    void unhandled_exception() { exception = std::current_exception(); }
};

template <class T> struct Promesse : PromesseBase {
    std::optional<T> valeur;
    Tache<T> get_return_object();
    template <class U> void return_value(U&& v) { valeur.emplace(std::forward<U>(v)); }
};

template <> struct Promesse<void> : PromesseBase {
    Tache<void> get_return_object();
    void return_void() {}
};

} // namespace detail

template <class T = void> class [[nodiscard]] Tache {
public:
    using promise_type = detail::Promesse<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Tache(Handle h)
        : h_(h)
    {}
    Tache(Tache&& autre) noexcept
        : h_(std::exchange(autre.h_, {}))
    {}
    Tache& operator=(Tache&& autre) noexcept
    {
        if (this != &autre) {
            detruire();
            h_ = std::exchange(autre.h_, {});
        }
        return *this;
    }
    Tache(const Tache&) = delete;
    Tache& operator=(const Tache&) = delete;
    ~Tache() { detruire(); }

    // Awaited: it starts, and the caller resumes once it has ended.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> appelant) noexcept
    {
        h_.promise().suite = appelant;
        return h_;
    }
    T await_resume()
    {
        if (h_.promise().exception)
            std::rethrow_exception(h_.promise().exception);
        if constexpr (!std::is_void_v<T>)
            return std::move(*h_.promise().valeur);
    }

    // For the driver, at the top of the chain: starts it (it runs until it first waits).
    void Demarrer() { h_.resume(); }
    bool Finie() const { return !h_ || h_.done(); }
    // Once it has ended: the exception it threw, if any, comes out here.
    void Verifier() const
    {
        if (h_ && h_.done() && h_.promise().exception)
            std::rethrow_exception(h_.promise().exception);
    }

private:
    void detruire()
    {
        if (h_)
            h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {

template <class T> Tache<T> Promesse<T>::get_return_object()
{
    return Tache<T>(std::coroutine_handle<Promesse<T>>::from_promise(*this));
}

inline Tache<void> Promesse<void>::get_return_object()
{
    return Tache<void>(std::coroutine_handle<Promesse<void>>::from_promise(*this));
}

} // namespace detail

// Where a chain of steps waits for something from outside: the step that awaits it is kept, to be
// resumed by whoever has the answer.
struct Reprise {
    std::coroutine_handle<> h;
    // Resumes the chain until it waits again or ends.
    void Reprendre()
    {
        auto k = std::exchange(h, {});
        if (k)
            k.resume();
    }
    bool Attend() const { return static_cast<bool>(h); }
};

struct Suspension {
    Reprise& reprise;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { reprise.h = h; }
    void await_resume() const noexcept {}
};

} // namespace vantrel::cli::audit
