#pragma once

// Work too heavy for the main thread (decoding a large engine answer, comparing it with what is
// shown), run on Qt's global thread pool and awaited from a coroutine, which resumes on its own
// thread's event loop.
//
//   std::vector<OCMessage> messages = co_await offThread([body] { return decode(body); });
//
// - The work must own what it touches: capture values (implicitly shared Qt values, immutable shared
//   elements), never references into the state. It is destroyed on the worker, so what it captured
//   is freed there too.
// - A failure the work throws is rethrown to the awaiting coroutine.
// - The work is not interrupted: a caller cancelled meanwhile learns it from its token afterwards.
// - The result is moved out, never copied (QFuture copies its results, so it carries no value).

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> offThread(Work work)
{
    using T = std::invoke_result_t<Work&>;
    struct Job {
        std::optional<Work> work;
        std::optional<T> value;
        std::exception_ptr failure;
        QPromise<void> done;
    };
    auto job = std::make_shared<Job>();
    job->work.emplace(std::move(work));
    QFuture<void> finished = job->done.future();
    job->done.start();
    QThreadPool::globalInstance()->start([job] {
        try {
            job->value.emplace((*job->work)());
        } catch (...) {
            job->failure = std::current_exception();
        }
        // What the work captured is freed here, on the worker, not on the awaiting thread.
        job->work.reset();
        job->done.finish();
    });
    co_await finished;
    if (job->failure)
        std::rethrow_exception(job->failure);
    co_return std::move(*job->value);
}
